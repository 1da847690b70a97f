#include "summary/summary.h"

#include "console/console_output.h"
#include "console/exit_status.h"
#include "console/replace_file.h"
#include "console/system_text.h"
#include "platform/win_app.h"
#include "summary/agent_results.h"
#include "summary/fleet_csv.h"
#include "summary/fleet_tally.h"
#include "summary/name_list.h"
#include "summary/read_reports.h"
#include "summary/refused_rows.h"
#include "summary/report_set.h"
#include "summary/summary_exit.h"
#include "summary/summary_json.h"
#include "summary/summary_page.h"
#include "summary/summary_text.h"
#include "summary/utc_day.h"
#include "version.h"

namespace kestrum {

namespace {

int Refuse(ConsoleServices& services, const std::string& message) {
  WriteStd(services, win::STD_ERROR_HANDLE, "kestrum-cli: " + message + "\r\n");
  return ExitReportNotWritten;
}

// A file the summary writes: never where a summary reads, over the list, or
// over the page written before it (`page`).
ReplaceOutcome WriteOwnFile(ConsoleServices& services, const SummaryRequest& request,
                            const ReportSet& reports, FilesMet& read, const std::string& path,
                            const std::optional<std::string>& page, const std::string& bytes,
                            std::string_view start, const char* what,
                            std::string_view olderStart = {}) {
  std::string clash =
      ClashWithReports(services, reports, read, path, what, {&request.expectPath, &page});
  if (!clash.empty()) return {false, std::move(clash)};
  return ReplaceOwnFile(services, path, bytes, start, what, olderStart);
}

}  // namespace

int RunSummary(ConsoleServices& services, const SummaryRequest& request) {
  // No system box for a drive without a medium: a script has no one to answer it.
  AddQuietFileErrorModes();
  std::optional<std::vector<std::string>> expected;
  if (request.expectPath) {
    NameListOutcome list = ReadNameList(services, *request.expectPath);
    if (!list.names) return Refuse(services, list.message);
    expected = std::move(list.names);
  }

  // Taken first: a row more than a day later than the summary itself comes
  // from a wrong clock.
  const std::string now = UtcTime(services);
  const std::optional<std::int64_t> nowSeconds = ParseUtcTime(now);
  const ReportSet reports = ResolveReports(services, request.reportPaths);
  if (!reports.message.empty()) return Refuse(services, reports.message);
  const std::int64_t latest = nowSeconds ? *nowSeconds + kSecondsPerDay : INT64_MAX;
  FleetTally tally(latest);
  // Every report is read whole before anything is written.
  RefusedRows refused;
  AgentResults agents(tally, latest);
  ReportsRead read = ReadReports(services, reports, tally, agents, refused);
  if (!read.refusal.empty()) return Refuse(services, read.refusal);
  tally.AddAgentDevices(agents.Devices(), agents.Entries());
  agents.Clear();

  FleetSummary summary = tally.Summarise(expected);
  summary.report = request.reportPaths.front();
  summary.reports = read.read;
  summary.cdReleaseNotCounted = refused.Sorted();
  summary.time = now;
  summary.version = KESTRUM_VERSION_STRING;
  summary.exitCode = SummaryExitCode(summary);
  // Each file asked for is written, or says why not; the summary is printed
  // either way, with the status of a file not written.
  if (request.htmlPath) {
    const ReplaceOutcome page =
        WriteOwnFile(services, request, reports, read.files, *request.htmlPath, {},
                     FormatSummaryPage(summary), kPageStart, "page");
    if (!page.written) summary.exitCode = Refuse(services, page.message);
  }
  if (request.csvPath) {
    const ReplaceOutcome csv = WriteOwnFile(
        services, request, reports, read.files, *request.csvPath, request.htmlPath,
        FormatComputerCsv(summary), ComputerCsvStart(), "CSV", ComputerCsvStartBefore17());
    if (!csv.written) summary.exitCode = Refuse(services, csv.message);
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           request.json ? FormatSummaryJson(summary) + "\r\n" : FormatSummaryText(summary));
  return summary.exitCode;
}

}  // namespace kestrum
