// The console program's command line. Options take both spellings, --name
// and Windows' /name, in any letter case; a value follows as the next
// argument or after '=' (--report=PATH) or ':' (/report:PATH). The program
// either checks this computer (optionally appending to a report) or, with
// --summary, summarises a report.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct CliOptions {
  enum class Action { Check, Help, Version, UsageError };
  Action action = Action::Check;
  bool json = false;
  /// UTF-8, as given.
  std::optional<std::string> reportPath;
  /// --agent-line: the check prints, last, the line a management agent keeps.
  bool agentLine = false;
  /// --summary PATH [PATH...]: summarise reports instead of checking; with
  /// it --expect LIST, --html FILE and --csv FILE. The paths in the order
  /// given; empty without --summary.
  std::vector<std::string> summaryPaths;
  std::optional<std::string> expectPath;
  std::optional<std::string> htmlPath;
  std::optional<std::string> csvPath;
  /// For UsageError: one line naming the argument at fault.
  std::string error;
};

/// `args` are the arguments after the program's name, in UTF-8.
CliOptions ParseOptions(const std::vector<std::string>& args);

/// The usage text, lines ending in CRLF.
extern const char kUsage[];

}  // namespace kestrum
