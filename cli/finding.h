// What the console program found on this computer, in the form every output
// shares: text already in UTF-8, absent values as empty optionals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

/// The four answers; their names are part of the program's interface.
enum class Answer { CdRelease, OtherRelease, NoInstallationRecord, NotPerformed };

/// A Windows error code and the system's text for it.
struct ErrorInfo {
  long code = 0;
  std::string text;
};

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
/// "cd-release", "other-release", "no-installation-record" or "not-performed".
const char* AnswerName(Answer answer);
/// The answer of that name; nothing for any other text.
std::optional<Answer> AnswerNamed(std::string_view name);
/// 1 impacted, 0 not impacted, 2 not performed.
int ExitCodeFor(Answer answer);
/// Whether the computer is impacted; nothing when the test was not performed.
std::optional<bool> Impacted(Answer answer);

}  // namespace kestrum
