// Our headers come first: windows.h turns the names in win_types.h into macros.
#include "platform/win32/win32_services.h"

#include <windows.h>
#include <commctrl.h>
#include <io.h>

namespace kestrum {

namespace {
::HKEY Native(win::HKEY key) { return reinterpret_cast<::HKEY>(key); }
}  // namespace

win::LONG Win32Services::RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                                       win::REGSAM access, win::HKEY* result) {
  ::HKEY opened = nullptr;
  const LONG status = ::RegOpenKeyExA(Native(key), subKey, options, access, &opened);
  if (status == ERROR_SUCCESS) *result = reinterpret_cast<win::HKEY>(opened);
  return status;
}

win::LONG Win32Services::RegQueryValueExA(win::HKEY key, const char* valueName,
                                          win::DWORD* reserved, win::DWORD* type,
                                          win::BYTE* data, win::DWORD* dataSize) {
  static_assert(sizeof(win::DWORD) == sizeof(DWORD), "DWORD is 32 bits everywhere");
  return ::RegQueryValueExA(Native(key), valueName, reinterpret_cast<LPDWORD>(reserved),
                            reinterpret_cast<LPDWORD>(type), data,
                            reinterpret_cast<LPDWORD>(dataSize));
}

win::LONG Win32Services::RegCloseKey(win::HKEY key) { return ::RegCloseKey(Native(key)); }

int Win32Services::Access(const char* path, int mode) { return ::_access(path, mode); }

win::BOOL Win32Services::SetFileAttributesA(const char* path, win::DWORD attributes) {
  return ::SetFileAttributesA(path, attributes);
}

win::DWORD Win32Services::GetFullPathNameA(const char* path, win::DWORD bufferLength,
                                           char* buffer, char** filePart) {
  return ::GetFullPathNameA(path, bufferLength, buffer, filePart);
}

win::BOOL Win32Services::GetVolumeInformationA(const char* rootPath) {
  return ::GetVolumeInformationA(rootPath, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
}

win::HANDLE Win32Services::CreateFileA(const char* path, win::DWORD access, win::DWORD shareMode,
                                       win::SECURITY_ATTRIBUTES* security,
                                       win::DWORD disposition, win::DWORD flagsAndAttributes,
                                       win::HANDLE templateFile) {
  ::SECURITY_ATTRIBUTES native{};
  if (security != nullptr) {
    native.nLength = sizeof native;
    native.lpSecurityDescriptor = security->lpSecurityDescriptor;
    native.bInheritHandle = security->bInheritHandle;
  }
  return ::CreateFileA(path, access, shareMode, security != nullptr ? &native : nullptr,
                       disposition, flagsAndAttributes, templateFile);
}

win::BOOL Win32Services::ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                                  win::DWORD* bytesRead) {
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, buffer, bytesToRead, &read, nullptr);
  *bytesRead = read;
  return ok;
}

win::BOOL Win32Services::CloseHandle(win::HANDLE handle) { return ::CloseHandle(handle); }

win::DWORD Win32Services::GetLastError() { return ::GetLastError(); }

void Win32Services::Sleep(win::DWORD milliseconds) { ::Sleep(milliseconds); }

win::UINT Win32Services::SetErrorMode(win::UINT mode) { return ::SetErrorMode(mode); }

int Win32Services::MessageBoxA(win::HWND owner, const char* text, const char* caption,
                               win::UINT type) {
  return ::MessageBoxA(reinterpret_cast<::HWND>(owner), text, caption, type);
}

win::BOOL Win32Services::InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) {
  ::INITCOMMONCONTROLSEX native{controls->dwSize, controls->dwICC};
  return ::InitCommonControlsEx(&native);
}

bool Win32Services::IsDBCSLeadByte(win::BYTE byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

}  // namespace kestrum
