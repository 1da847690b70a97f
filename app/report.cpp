#include "app/report.h"

#include "check/cd_release_check.h"

namespace kestrum {

Report ReportFor(int checkResult) {
  switch (checkResult) {
    case CdReleaseInstalled:
      return {kInstalledText, win::MB_OK | win::MB_ICONERROR, 0};
    case CdReleaseNotInstalled:
      return {kNotInstalledText, win::MB_OK | win::MB_ICONWARNING, 0};
    case LayoutUnreadable:
      // The test did not happen: an error, never a reassurance.
      return {kUnreadableText, win::MB_OK | win::MB_ICONERROR, 1};
    default:
      return {kNotInstalledShortText, win::MB_OK | win::MB_ICONWARNING, 0};
  }
}

}  // namespace kestrum
