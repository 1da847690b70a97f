// The console program's exit statuses, whichever mode it runs in: part of
// its interface to scripts and management tools.
#pragma once

namespace kestrum {

enum CliExitCode : int {
  ExitNotImpacted = 0,
  ExitImpacted = 1,
  ExitNotPerformed = 2,
  ExitReportNotWritten = 3,  // the report, page or CSV not written, or no summary made
  ExitUsage = 4,
};

}  // namespace kestrum
