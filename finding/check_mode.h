// The console program's check of this computer: the answer as text or JSON,
// and optionally one row appended to a shared report.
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
};

/// Checks this computer and returns the exit status. The box program's
/// services must be installed (ScopedOsServices) for the check.
int RunCheck(ConsoleServices& services, const CheckRequest& request);

}  // namespace kestrum
