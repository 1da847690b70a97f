// The box program's user interface: the only calls of user32 and comctl32.
// Our headers come first: windows.h turns the names in win_types.h into macros.
#include "platform/win32/win32_services.h"

#include <windows.h>
#include <commctrl.h>

namespace kestrum {

int Win32Services::MessageBoxA(win::HWND owner, const char* text, const char* caption,
                               win::UINT type) {
  return ::MessageBoxA(reinterpret_cast<::HWND>(owner), text, caption, type);
}

win::BOOL Win32Services::InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) {
  ::INITCOMMONCONTROLSEX native{controls->dwSize, controls->dwICC};
  return ::InitCommonControlsEx(&native);
}

}  // namespace kestrum
