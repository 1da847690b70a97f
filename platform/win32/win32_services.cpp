// Our headers come first: windows.h turns the names in win_types.h into macros.
#include "platform/win32/win32_services.h"

#include <windows.h>
#include <io.h>

namespace kestrum {

namespace {
::HKEY Native(win::HKEY key) { return reinterpret_cast<::HKEY>(key); }
}  // namespace

win::LONG Win32ServicesBase::RegOpenKeyExA(win::HKEY key, const char* subKey, win::DWORD options,
                                       win::REGSAM access, win::HKEY* result) {
  ::HKEY opened = nullptr;
  const LONG status = ::RegOpenKeyExA(Native(key), subKey, options, access, &opened);
  if (status == ERROR_SUCCESS) *result = reinterpret_cast<win::HKEY>(opened);
  return status;
}

win::LONG Win32ServicesBase::RegQueryValueExA(win::HKEY key, const char* valueName,
                                          win::DWORD* reserved, win::DWORD* type,
                                          win::BYTE* data, win::DWORD* dataSize) {
  static_assert(sizeof(win::DWORD) == sizeof(DWORD), "DWORD is 32 bits everywhere");
  return ::RegQueryValueExA(Native(key), valueName, reinterpret_cast<LPDWORD>(reserved),
                            reinterpret_cast<LPDWORD>(type), data,
                            reinterpret_cast<LPDWORD>(dataSize));
}

win::LONG Win32ServicesBase::RegCloseKey(win::HKEY key) { return ::RegCloseKey(Native(key)); }

int Win32ServicesBase::Access(const char* path, int mode) { return ::_access(path, mode); }

win::BOOL Win32ServicesBase::SetFileAttributesA(const char* path, win::DWORD attributes) {
  return ::SetFileAttributesA(path, attributes);
}

win::DWORD Win32ServicesBase::GetFullPathNameA(const char* path, win::DWORD bufferLength,
                                           char* buffer, char** filePart) {
  return ::GetFullPathNameA(path, bufferLength, buffer, filePart);
}

win::BOOL Win32ServicesBase::GetVolumeInformationA(const char* rootPath) {
  return ::GetVolumeInformationA(rootPath, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
}

win::HANDLE Win32ServicesBase::CreateFileA(const char* path, win::DWORD access, win::DWORD shareMode,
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

win::BOOL Win32ServicesBase::ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                                  win::DWORD* bytesRead) {
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, buffer, bytesToRead, &read, nullptr);
  *bytesRead = read;
  return ok;
}

win::BOOL Win32ServicesBase::CloseHandle(win::HANDLE handle) { return ::CloseHandle(handle); }

win::DWORD Win32ServicesBase::GetLastError() { return ::GetLastError(); }

void Win32ServicesBase::Sleep(win::DWORD milliseconds) { ::Sleep(milliseconds); }

win::UINT Win32ServicesBase::SetErrorMode(win::UINT mode) { return ::SetErrorMode(mode); }

bool Win32ServicesBase::IsDBCSLeadByte(win::BYTE byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

}  // namespace kestrum
