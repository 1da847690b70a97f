// The one seam between the program and the operating system: exactly the
// services the program calls, with Windows' own arguments and results. The
// Windows program installs the real implementation; a test installs a fake.
#pragma once

#include "platform/win_types.h"

namespace kestrum {

class OsServices {
 public:
  virtual ~OsServices() = default;

  // Registry (advapi32). Each returns ERROR_SUCCESS or a Windows error code.
  virtual win::LONG RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                                  win::REGSAM access, win::HKEY* result) = 0;
  virtual win::LONG RegQueryValueExA(win::HKEY key, const char* valueName, win::DWORD* reserved,
                                     win::DWORD* type, win::BYTE* data, win::DWORD* dataSize) = 0;
  virtual win::LONG RegCloseKey(win::HKEY key) = 0;

  /// The C run-time's _access: 0 when the path's attributes can be read
  /// (a folder counts as existing), -1 otherwise.
  virtual int Access(const char* path, int mode) = 0;

  // Files (kernel32).
  virtual win::BOOL SetFileAttributesA(const char* path, win::DWORD attributes) = 0;
  virtual win::DWORD GetFullPathNameA(const char* path, win::DWORD bufferLength, char* buffer,
                                      char** filePart) = 0;
  /// Queried only for success: the open refuses a path whose volume does not answer.
  virtual win::BOOL GetVolumeInformationA(const char* rootPath) = 0;
  virtual win::HANDLE CreateFileA(const char* path, win::DWORD access, win::DWORD shareMode,
                                  win::SECURITY_ATTRIBUTES* security, win::DWORD disposition,
                                  win::DWORD flagsAndAttributes, win::HANDLE templateFile) = 0;
  virtual win::BOOL ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                             win::DWORD* bytesRead) = 0;
  virtual win::BOOL CloseHandle(win::HANDLE handle) = 0;
  virtual win::DWORD GetLastError() = 0;

  virtual void Sleep(win::DWORD milliseconds) = 0;
  virtual win::UINT SetErrorMode(win::UINT mode) = 0;

  // User interface (user32, comctl32).
  virtual int MessageBoxA(win::HWND owner, const char* text, const char* caption,
                          win::UINT type) = 0;
  virtual win::BOOL InitCommonControlsEx(const win::INITCOMMONCONTROLSEX* controls) = 0;

  /// Whether the byte starts a double-byte character in the ANSI code page.
  virtual bool IsDBCSLeadByte(win::BYTE byte) = 0;
};

/// The installed services. Calling it before any are installed is a
/// programming error and aborts.
OsServices& Os();

/// Installs services for its own lifetime and puts back the previous ones.
class ScopedOsServices {
 public:
  explicit ScopedOsServices(OsServices& services);
  ~ScopedOsServices();
  ScopedOsServices(const ScopedOsServices&) = delete;
  ScopedOsServices& operator=(const ScopedOsServices&) = delete;

 private:
  OsServices* previous_;
};

}  // namespace kestrum
