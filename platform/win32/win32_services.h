// The operating-system services on real Windows: each a direct call of the
// Win32 or C run-time function of the same name.
#pragma once

#include "platform/os_services.h"

namespace kestrum {

/// Everything but the user interface, which lives in its own file so that a
/// program without windows links neither user32 nor comctl32.
class Win32ServicesBase : public OsServices {
 public:
  win::LONG RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                          win::REGSAM access, win::HKEY* result) override;
  win::LONG RegQueryValueExA(win::HKEY key, const char* valueName, win::DWORD* reserved,
                             win::DWORD* type, win::BYTE* data, win::DWORD* dataSize) override;
  win::LONG RegCloseKey(win::HKEY key) override;
  int Access(const char* path, int mode) override;
  win::BOOL SetFileAttributesA(const char* path, win::DWORD attributes) override;
  win::DWORD GetFullPathNameA(const char* path, win::DWORD bufferLength, char* buffer,
                              char** filePart) override;
  win::BOOL GetVolumeInformationA(const char* rootPath) override;
  win::HANDLE CreateFileA(const char* path, win::DWORD access, win::DWORD shareMode,
                          win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                          win::DWORD flagsAndAttributes, win::HANDLE templateFile) override;
  win::BOOL ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                     win::DWORD* bytesRead) override;
  win::BOOL CloseHandle(win::HANDLE handle) override;
  win::DWORD GetLastError() override;
  void Sleep(win::DWORD milliseconds) override;
  win::UINT SetErrorMode(win::UINT mode) override;
  bool IsDBCSLeadByte(win::BYTE byte) override;
};

/// The box program's services.
class Win32Services final : public Win32ServicesBase {
 public:
  int MessageBoxA(win::HWND owner, const char* text, const char* caption,
                  win::UINT type) override;
  win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) override;
};

/// The console program's: it shows no window of any kind, so a box is
/// never shown and no control class is registered.
class Win32WindowlessServices final : public Win32ServicesBase {
 public:
  int MessageBoxA(win::HWND, const char*, const char*, win::UINT) override { return 0; }
  win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX*) override { return win::FALSE; }
};

}  // namespace kestrum
