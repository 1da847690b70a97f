// The console program's --summary: the shared report read back as the fleet
// at a glance, as text, JSON and optionally a web page and a CSV file. Checks nothing on
// this computer and never writes the report.
#pragma once

#include <optional>
#include <string>

#include "platform/console_services.h"

namespace kestrum {

/// What the command line asks of the summary; it refers to the parsed
/// options, which outlive the run.
struct SummaryRequest {
  /// UTF-8, as given: the report, the expected list, the page and the CSV.
  const std::string& reportPath;
  const std::optional<std::string>& expectPath;
  const std::optional<std::string>& htmlPath;
  const std::optional<std::string>& csvPath;
  bool json;
};

/// Runs the summary that `request` asks for and returns the exit status.
int RunSummary(ConsoleServices& services, const SummaryRequest& request);

}  // namespace kestrum
