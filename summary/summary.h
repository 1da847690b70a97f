// The console program's --summary: one or more reports (shared files,
// folders of per-computer files, patterns) read back as the fleet at a
// glance, as text, JSON and optionally a web page and a CSV file. Checks
// nothing on this computer and never writes a report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console_services.h"

namespace kestrum {

/// What the command line asks of the summary; it refers to the parsed
/// options, which outlive the run.
struct SummaryRequest {
  /// UTF-8, as given: the reports (at least one), the expected list, the
  /// page and the CSV.
  const std::vector<std::string>& reportPaths;
  const std::optional<std::string>& expectPath;
  const std::optional<std::string>& htmlPath;
  const std::optional<std::string>& csvPath;
  bool json;
};

/// Runs the summary that `request` asks for and returns the exit status.
int RunSummary(ConsoleServices& services, const SummaryRequest& request);

}  // namespace kestrum
