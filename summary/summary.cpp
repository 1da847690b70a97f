#include "summary/summary.h"

#include "cli/cli.h"
#include "cli/console_output.h"
#include "cli/system_text.h"
#include "platform/win_app.h"
#include "summary/fleet.h"
#include "summary/name_list.h"
#include "summary/page_file.h"
#include "summary/report_source.h"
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

int RunSummary(ConsoleServices& services, const CliOptions& options) {
  // No system box for a drive without a medium: a script has no one to answer it.
  AddQuietFileErrorModes();
  std::optional<std::vector<std::string>> expected;
  if (options.expectPath) {
    NameListOutcome list = ReadNameList(services, *options.expectPath);
    if (!list.names) return Refuse(services, list.message);
    expected = std::move(list.names);
  }

  FleetTally tally;
  ReportRowReader rows(
      [&](std::size_t line, const ReportRowReader::Fields& fields) { tally.AddRow(line, fields); },
      [&](std::size_t line, const char* reason) { tally.AddUnreadable(line, reason); });
  const ReportReadOutcome read = ReadReport(services, *options.summaryPath, rows);
  if (!read.read) return Refuse(services, read.message);

  FleetSummary summary = tally.Summarise(expected);
  summary.report = *options.summaryPath;
  summary.time = UtcTime(services);
  summary.version = KESTRUM_VERSION_STRING;
  summary.exitCode = SummaryExitCode(summary);
  if (options.htmlPath) {
    const PageOutcome page = WritePage(services, *options.htmlPath, FormatSummaryPage(summary));
    if (!page.written) {
      Refuse(services, page.message);
      summary.exitCode = ExitReportNotWritten;
    }
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           options.json ? FormatSummaryJson(summary) + "\r\n" : FormatSummaryText(summary));
  return summary.exitCode;
}

}  // namespace kestrum
