// The four answers as the report and every output name them.
#pragma once

#include <optional>
#include <string_view>

namespace kestrum {

/// The four answers; their names are part of the program's interface.
enum class Answer { CdRelease, OtherRelease, NoInstallationRecord, NotPerformed };

/// "cd-release", "other-release", "no-installation-record" or "not-performed".
const char* AnswerName(Answer answer);
/// The answer of that name; nothing for any other text.
std::optional<Answer> AnswerNamed(std::string_view name);
/// Whether the computer is impacted; nothing when the test was not performed.
std::optional<bool> Impacted(Answer answer);

}  // namespace kestrum
