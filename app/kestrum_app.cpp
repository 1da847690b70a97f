#include "app/kestrum_app.h"

#include "app/report.h"
#include "check/cd_release_check.h"
#include "platform/os_services.h"

namespace kestrum {

bool CKestrumApp::InitInstance() {
  const win::INITCOMMONCONTROLSEX controls{sizeof(win::INITCOMMONCONTROLSEX),
                                           win::ICC_WIN95_CLASSES};
  Os().InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  SetRegistryKey(kSettingsRegistryKey);

  int result = LayoutUnreadable;
  try {
    result = RunCdReleaseCheck();
  } catch (...) {
    // Out of memory: the check did not finish, so say that it could not be done.
  }
  const Report report = ReportFor(result);
  Os().MessageBoxA(nullptr, report.text, kReportCaption, report.style);
  SetExitCode(report.exitCode);
  return false;
}

}  // namespace kestrum
