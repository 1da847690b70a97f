#include "cli/cli.h"

#include <new>

#include "check/cd_release_check.h"
#include "cli/console_output.h"
#include "cli/csv_output.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/report_file.h"
#include "cli/system_text.h"
#include "cli/text_output.h"
#include "platform/os_services.h"
#include "summary/summary.h"
#include "platform/text_encoding.h"
#include "platform/win_app.h"
#include "version.h"

namespace kestrum {

namespace {

std::optional<std::string> Present(ConsoleServices& services, const CString& ansi) {
  if (ansi.IsEmpty()) return std::nullopt;
  return AnsiToUtf8(services, std::string_view(ansi.GetString(), ansi.GetLength()));
}

// The layout path as the system resolves it, so that the reader sees which
// file was examined, not a path with ".." in it.
CString Resolved(const CString& path) {
  char full[win::MAX_PATH];
  const win::DWORD length = Os().GetFullPathNameA(path, sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? CString(full, length) : path;
}

Finding Examine(ConsoleServices& services) {
  Finding finding;
  finding.version = KESTRUM_VERSION_STRING;
  finding.computer = ComputerName(services);
  try {
    const CdCheckDetails details = InspectCdRelease();
    finding.answer = AnswerFor(details.result);
    finding.enginePath = Present(services, details.enginePath);
    finding.layoutFile = Present(services, Resolved(details.layoutPath));
    if (details.result == CdReleaseInstalled) {
      finding.matchedLine = Present(services, details.matchedLine);
    }
    if (finding.answer == Answer::NotPerformed) {
      finding.error = SystemErrorInfo(services, static_cast<win::DWORD>(details.osError));
    }
  } catch (const std::bad_alloc&) {
    finding.answer = Answer::NotPerformed;
    finding.error = SystemErrorInfo(services, win::ERROR_NOT_ENOUGH_MEMORY);
  }
  finding.time = UtcTime(services);
  return finding;
}

}  // namespace

int RunCli(ConsoleServices& services, const std::vector<std::string>& args) {
  const CliOptions options = ParseOptions(args);
  switch (options.action) {
    case CliOptions::Action::Help:
      WriteStd(services, win::STD_OUTPUT_HANDLE, kUsage);
      return ExitNotImpacted;
    case CliOptions::Action::Version:
      WriteStd(services, win::STD_OUTPUT_HANDLE, "kestrum-cli " KESTRUM_VERSION_STRING "\r\n");
      return ExitNotImpacted;
    case CliOptions::Action::UsageError:
      WriteStd(services, win::STD_ERROR_HANDLE,
               "kestrum-cli: " + options.error + "\r\n" + kUsage);
      return ExitUsage;
    case CliOptions::Action::Check:
      break;
  }
  if (options.summaryPath) {
    try {
      return RunSummary(services, options);
    } catch (const std::bad_alloc&) {
      // More computers than memory: say so rather than end in the catch-all.
      WriteStd(services, win::STD_ERROR_HANDLE,
               "kestrum-cli: the summary could not be made: not enough memory.\r\n");
      return ExitReportNotWritten;
    }
  }

  // No system box for a drive without a medium: a script has no one to answer it.
  AddQuietFileErrorModes();
  Finding finding = Examine(services);
  finding.exitCode = ExitCodeFor(finding.answer);
  if (options.reportPath) {
    const ReportOutcome outcome =
        AppendReportRow(services, *options.reportPath, FormatCsvRow(finding));
    if (!outcome.written) {
      WriteStd(services, win::STD_ERROR_HANDLE, "kestrum-cli: " + outcome.message + "\r\n");
      // A test not performed stays the news: the report is then the lesser loss.
      if (finding.answer != Answer::NotPerformed) finding.exitCode = ExitReportNotWritten;
    }
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           options.json ? FormatJson(finding) + "\r\n" : FormatText(finding));
  return finding.exitCode;
}

}  // namespace kestrum
