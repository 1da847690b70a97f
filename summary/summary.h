// The console program's --summary: the shared report read back as the fleet
// at a glance, as text, JSON and optionally a web page. Checks nothing on
// this computer and never writes the report.
#pragma once

#include "cli/options.h"
#include "platform/console_services.h"

namespace kestrum {

/// Runs the summary that `options` ask for and returns the exit status.
int RunSummary(ConsoleServices& services, const CliOptions& options);

}  // namespace kestrum
