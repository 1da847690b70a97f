// The console program's check of this computer: the answer as text or JSON,
// optionally one row appended to a report, and optionally, last, the line a
// management agent keeps (see finding/agent_history.h).
#pragma once

#include <optional>
#include <string>

#include "platform/console_services.h"

namespace kestrum {

/// What the command line asks of the check; it refers to the parsed
/// options, which outlive the run.
struct CheckRequest {
  bool json;
  /// UTF-8, as given.
  const std::optional<std::string>& reportPath;
  /// Print the agent line last.
  bool agentLine = false;
};

/// Checks this computer and returns the exit status. The box program's
/// services must be installed (ScopedOsServices) for the check.
int RunCheck(ConsoleServices& services, const CheckRequest& request);

}  // namespace kestrum
