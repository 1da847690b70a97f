// The console program's exit statuses, whichever mode it runs in: part of
// its interface to scripts and management tools.
#pragma once

namespace kestrum {

enum CliExitCode : int {
  ExitNotImpacted = 0,
  ExitImpacted = 1,
  ExitNotPerformed = 2,
  ExitReportNotWritten = 3,  // with --summary: the summary could not be made
  ExitUsage = 4,
};

}  // namespace kestrum
