#include "cli/cli.h"

#include <new>

#include "cli/options.h"
#include "console/console_output.h"
#include "finding/check_mode.h"
#include "summary/summary.h"
#include "version.h"

namespace kestrum {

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
      WriteStd(services, win::STD_ERROR_HANDLE, "kestrum-cli: " + options.error + "\r\n" + kUsage);
      return ExitUsage;
    case CliOptions::Action::Check:
      break;
  }
  if (options.summaryPaths.empty()) return RunCheck(services, {options.json, options.reportPath, options.agentLine});
  try {
    return RunSummary(services, {options.summaryPaths, options.expectPath, options.htmlPath,
                                 options.csvPath, options.json});
  } catch (const std::bad_alloc&) {
    // More computers than memory: say so rather than end in the catch-all.
    WriteStd(services, win::STD_ERROR_HANDLE,
             "kestrum-cli: the summary could not be made: not enough memory.\r\n");
    return ExitReportNotWritten;
  }
}

}  // namespace kestrum
