#include "summary/summary.h"

#include "console/console_output.h"
#include "console/exit_status.h"
#include "console/system_text.h"
#include "platform/win_app.h"
#include "report/report_source.h"
#include "summary/fleet.h"
#include "summary/name_list.h"
#include "summary/page_file.h"
#include "summary/summary_json.h"
#include "summary/summary_page.h"
#include "summary/summary_text.h"
#include "version.h"

namespace kestrum {

namespace {

int Refuse(ConsoleServices& services, const std::string& message) {
  WriteStd(services, win::STD_ERROR_HANDLE, "kestrum-cli: " + message + "\r\n");
  return ExitReportNotWritten;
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

  FleetTally tally;
  ReportRowReader rows(
      [&](std::size_t line, const ReportRowReader::Fields& fields) { tally.AddRow(line, fields); },
      [&](std::size_t line, const char* reason) { tally.AddUnreadable(line, reason); });
  const ReportReadOutcome read = ReadReport(services, request.reportPath, rows);
  if (!read.read) return Refuse(services, read.message);

  FleetSummary summary = tally.Summarise(expected);
  summary.report = request.reportPath;
  summary.time = UtcTime(services);
  summary.version = KESTRUM_VERSION_STRING;
  summary.exitCode = SummaryExitCode(summary);
  if (request.htmlPath) {
    const PageOutcome page = WritePage(services, *request.htmlPath, FormatSummaryPage(summary));
    if (!page.written) {
      Refuse(services, page.message);
      summary.exitCode = ExitReportNotWritten;
    }
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           request.json ? FormatSummaryJson(summary) + "\r\n" : FormatSummaryText(summary));
  return summary.exitCode;
}

}  // namespace kestrum
