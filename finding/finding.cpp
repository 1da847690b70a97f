#include "finding/finding.h"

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
    default:
      return Answer::NotPerformed;
  }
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

}  // namespace kestrum
