// The console program's command line. Options take both spellings, --name
// and Windows' /name, in any letter case; a value follows as the next
// argument or after '=' (--report=PATH) or ':' (/report:PATH).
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
  /// For UsageError: one line naming the argument at fault.
  std::string error;
};

/// `args` are the arguments after the program's name, in UTF-8.
CliOptions ParseOptions(const std::vector<std::string>& args);

/// The usage text, lines ending in CRLF.
extern const char kUsage[];

}  // namespace kestrum
