// The console program: its options decide the mode, either the check of
// this computer (optionally appending to a shared report) or the summary of
// such a report.
#pragma once

#include <string>
#include <vector>

#include "console/exit_status.h"
#include "platform/console_services.h"

namespace kestrum {

/// Runs the console program with `args` (UTF-8, the program's name left
/// out) and returns its exit status. The box program's services must be
/// installed (ScopedOsServices) for the check.
int RunCli(ConsoleServices& services, const std::vector<std::string>& args);

}  // namespace kestrum
