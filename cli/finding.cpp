/*
 * Translates the check's numeric result into an Answer, and an Answer into its report name, exit
 * status and impact. A test that was not performed keeps its own value in each mapping, so it
 * cannot pass for a negative answer.
 */
#include "cli/finding.h"

#include "check/cd_release_check.h"

namespace kestrum {

Answer AnswerFor(int checkResult) {
  switch (checkResult) {
    case CdReleaseInstalled:
      return Answer::CdRelease;
    case CdReleaseNotInstalled:
      return Answer::OtherRelease;
    case LayoutUnavailable:
      return Answer::NoInstallationRecord;
    // Takes LayoutUnreadable and any value the check does not define.
    default:
      return Answer::NotPerformed;
  }
}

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

// Searches by AnswerName, so both directions share one spelling; the match is exact, case
// included. An answer added to the enum must also join this list to be recognised.
std::optional<Answer> AnswerNamed(std::string_view name) {
  for (const Answer answer : {Answer::CdRelease, Answer::OtherRelease, Answer::NoInstallationRecord,
                              Answer::NotPerformed}) {
    if (name == AnswerName(answer)) return answer;
  }
  return std::nullopt;
}

int ExitCodeFor(Answer answer) {
  switch (answer) {
    case Answer::CdRelease:
      return 1;
    case Answer::OtherRelease:
    case Answer::NoInstallationRecord:
      return 0;
    case Answer::NotPerformed:
      break;
  }
  return 2;
}

// Empty means unknown, which callers must keep apart from false.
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
