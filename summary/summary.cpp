#include "summary/summary.h"

#include "console/console_output.h"
#include "console/exit_status.h"
#include "console/replace_file.h"
#include "console/system_text.h"
#include "platform/win_app.h"
#include "report/report_source.h"
#include "summary/fleet.h"
#include "summary/fleet_csv.h"
#include "summary/name_list.h"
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

// Whether two paths are spelled alike, as Windows compares names: without
// regard to the case of ASCII letters.
bool SamePath(std::string_view a, const std::optional<std::string>& b) {
  const auto fold = [](char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
  };
  if (!b || a.size() != b->size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold((*b)[i])) return false;
  }
  return true;
}

// The CSV of computers, never over the report, the list or the page.
ReplaceOutcome WriteComputerCsv(ConsoleServices& services, const SummaryRequest& request,
                                const FleetSummary& summary) {
  const std::string& path = *request.csvPath;
  const char* other = SamePath(request.reportPath, request.csvPath) ? "report"
                      : SamePath(path, request.expectPath)          ? "list"
                      : SamePath(path, request.htmlPath)            ? "page"
                                                                    : nullptr;
  if (other != nullptr) {
    return {false, "the CSV '" + path + "' is also the " + other + "; it was left as it was."};
  }
  return ReplaceOwnFile(services, path, FormatComputerCsv(summary), ComputerCsvStart(), "CSV");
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
  FleetTally tally(nowSeconds ? *nowSeconds + kSecondsPerDay : INT64_MAX);
  ReportRowReader rows(
      [&](std::size_t line, const ReportRowReader::Fields& fields) { tally.AddRow(line, fields); },
      [&](std::size_t line, const char* reason) { tally.AddUnreadable(line, reason); });
  const ReportReadOutcome read = ReadReport(services, request.reportPath, rows);
  if (!read.read) return Refuse(services, read.message);

  FleetSummary summary = tally.Summarise(expected);
  summary.report = request.reportPath;
  summary.time = now;
  summary.version = KESTRUM_VERSION_STRING;
  summary.exitCode = SummaryExitCode(summary);
  // Each file asked for is written, or says why not; the summary is printed
  // either way, with the status of a file not written.
  if (request.htmlPath) {
    const ReplaceOutcome page =
        ReplaceOwnFile(services, *request.htmlPath, FormatSummaryPage(summary), kPageStart, "page");
    if (!page.written) summary.exitCode = Refuse(services, page.message);
  }
  if (request.csvPath) {
    const ReplaceOutcome csv = WriteComputerCsv(services, request, summary);
    if (!csv.written) summary.exitCode = Refuse(services, csv.message);
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           request.json ? FormatSummaryJson(summary) + "\r\n" : FormatSummaryText(summary));
  return summary.exitCode;
}

}  // namespace kestrum
