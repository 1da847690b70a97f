// What the console program found on this computer, in the form every output
// shares: text already in UTF-8, absent values as empty optionals.
#pragma once

#include <optional>
#include <string>

#include "console/system_text.h"
#include "report/answer.h"

namespace kestrum {

struct Finding {
  Answer answer = Answer::NotPerformed;
  std::string version;
  std::string computer;
  /// UTC, ISO 8601, to the second, ending in Z.
  std::string time;
  std::optional<std::string> enginePath;
  std::optional<std::string> layoutFile;
  std::optional<std::string> matchedLine;
  std::optional<ErrorInfo> error;
  int exitCode = 0;
};

/// The answer for a check result; a value the check never returns counts as
/// a test not performed, never as a reassurance.
Answer AnswerFor(int checkResult);
/// 1 impacted, 0 not impacted, 2 not performed.
int ExitCodeFor(Answer answer);

}  // namespace kestrum
