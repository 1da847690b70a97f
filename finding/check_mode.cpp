#include "finding/check_mode.h"

#include <new>

#include "check/cd_release_check.h"
#include "console/console_output.h"
#include "console/exit_status.h"
#include "console/system_text.h"
#include "finding/agent_history.h"
#include "finding/csv_output.h"
#include "finding/finding.h"
#include "finding/json_output.h"
#include "finding/text_output.h"
#include "platform/os_services.h"
#include "platform/text_encoding.h"
#include "platform/win_app.h"
#include "report/report_file.h"
#include "report/report_folder.h"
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

int RunCheck(ConsoleServices& services, const CheckRequest& request) {
  // No system box for a drive without a medium: a script has no one to answer it.
  AddQuietFileErrorModes();
  Finding finding = Examine(services);
  finding.exitCode = ExitCodeFor(finding.answer);
  std::optional<ReportTarget> target;
  bool written = false;
  if (request.reportPath) {
    target = ReportTargetFor(services, *request.reportPath, finding.computer);
    const ReportOutcome outcome =
        target->path.empty() ? ReportOutcome{false, target->message}
                             : AppendReportRow(services, target->path, FormatCsvRow(finding));
    written = outcome.written;
    if (!outcome.written) {
      WriteStd(services, win::STD_ERROR_HANDLE, "kestrum-cli: " + outcome.message + "\r\n");
      // A test not performed stays the news: the report is then the lesser loss.
      if (finding.answer != Answer::NotPerformed) finding.exitCode = ExitReportNotWritten;
    }
  }
  WriteStd(services, win::STD_OUTPUT_HANDLE,
           request.json ? FormatJson(finding) + "\r\n" : FormatText(finding));
  // Last, so that an agent that keeps only the last line keeps this one.
  if (request.agentLine) {
    const AgentLine line = AgentLineFor(services, finding, {target ? &*target : nullptr, written});
    WriteStd(services, win::STD_OUTPUT_HANDLE, FormatAgentLine(line) + "\r\n");
  }
  return finding.exitCode;
}

}  // namespace kestrum
