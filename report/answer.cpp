#include "report/answer.h"

namespace kestrum {

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::CdRelease:
      return "cd-release";
    case Answer::OtherRelease:
      return "other-release";
    case Answer::NoInstallationRecord:
      return "no-installation-record";
    case Answer::NotPerformed:
      break;
  }
  return "not-performed";
}

std::optional<Answer> AnswerNamed(std::string_view name) {
  for (const Answer answer : {Answer::CdRelease, Answer::OtherRelease, Answer::NoInstallationRecord,
                              Answer::NotPerformed}) {
    if (name == AnswerName(answer)) return answer;
  }
  return std::nullopt;
}

std::optional<bool> Impacted(Answer answer) {
  switch (answer) {
    case Answer::CdRelease:
      return true;
    case Answer::OtherRelease:
    case Answer::NoInstallationRecord:
      return false;
    case Answer::NotPerformed:
      break;
  }
  return std::nullopt;
}

}  // namespace kestrum
