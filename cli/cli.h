// The console program: options in, one answer out, optionally one row
// appended to a shared report. Runs the same check as the box program.
#pragma once

#include <string>
#include <vector>

#include "platform/console_services.h"

namespace kestrum {

/// Exit statuses: part of the program's interface.
enum CliExitCode : int {
  ExitNotImpacted = 0,
  ExitImpacted = 1,
  ExitNotPerformed = 2,
  ExitReportNotWritten = 3,  // with --summary: the summary could not be made
  ExitUsage = 4,
};

/// Runs the console program with `args` (UTF-8, the program's name left
/// out) and returns its exit status. The box program's services must be
/// installed (ScopedOsServices) for the check.
int RunCli(ConsoleServices& services, const std::vector<std::string>& args);

}  // namespace kestrum
