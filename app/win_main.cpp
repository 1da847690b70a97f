// The Windows entry point. The command line is never examined.
#include "app/kestrum_app.h"
#include "platform/win32/win32_services.h"
#include "platform/win_app.h"

#include <windows.h>

namespace {
// The one application object; constructing it registers it with the framework.
kestrum::CKestrumApp theApp;
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kestrum::Win32Services services;
  const kestrum::ScopedOsServices installed(services);
  return kestrum::AfxWinMain();
}
