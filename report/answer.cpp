#include "report/answer.h"

#include "console/same_bytes.h"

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
  // Every row names one: told apart by length and first letter before the
  // one comparison that decides.
  Answer answer = Answer::NotPerformed;
  if (name.size() == 10) {
    answer = Answer::CdRelease;
  } else if (name.size() == 22) {
    answer = Answer::NoInstallationRecord;
  } else if (name.size() == 13 && name[0] == 'o') {
    answer = Answer::OtherRelease;
  }
  if (SameBytes(name, AnswerName(answer))) return answer;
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
