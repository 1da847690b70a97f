// Our headers come first: windows.h turns the names in win_types.h into macros.
#include "platform/win32/win32_console_services.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>

namespace kestrum {

namespace {
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
static_assert(sizeof(win::SYSTEMTIME) == sizeof(::SYSTEMTIME), "the same layout");
static_assert(sizeof(win::BY_HANDLE_FILE_INFORMATION) == sizeof(::BY_HANDLE_FILE_INFORMATION),
              "the same layout");
static_assert(offsetof(win::BY_HANDLE_FILE_INFORMATION, nFileIndexLow) ==
                  offsetof(::BY_HANDLE_FILE_INFORMATION, nFileIndexLow),
              "the same layout");
static_assert(sizeof(win::WIN32_FIND_DATAW) == sizeof(::WIN32_FIND_DATAW), "the same layout");
static_assert(offsetof(win::WIN32_FIND_DATAW, cFileName) == offsetof(::WIN32_FIND_DATAW, cFileName),
              "the same layout");

::WIN32_FIND_DATAW* Native(win::WIN32_FIND_DATAW* data) {
  return reinterpret_cast<::WIN32_FIND_DATAW*>(data);
}

LPCWSTR Wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
LPWSTR Wide(char16_t* text) { return reinterpret_cast<LPWSTR>(text); }

DWORD Low(std::uint64_t value) { return static_cast<DWORD>(value); }
DWORD High(std::uint64_t value) { return static_cast<DWORD>(value >> 32); }
}  // namespace

win::HANDLE Win32ConsoleServices::GetStdHandle(win::DWORD which) { return ::GetStdHandle(which); }

win::BOOL Win32ConsoleServices::GetConsoleMode(win::HANDLE handle, win::DWORD* mode) {
  DWORD native = 0;
  const BOOL ok = ::GetConsoleMode(handle, &native);
  *mode = native;
  return ok;
}

win::BOOL Win32ConsoleServices::WriteConsoleW(win::HANDLE console, const char16_t* text,
                                              win::DWORD length, win::DWORD* written) {
  DWORD native = 0;
  const BOOL ok = ::WriteConsoleW(console, Wide(text), length, &native, nullptr);
  *written = native;
  return ok;
}

win::HANDLE Win32ConsoleServices::CreateFileW(const char16_t* path, win::DWORD access,
                                              win::DWORD shareMode, win::DWORD disposition,
                                              win::DWORD flagsAndAttributes) {
  return ::CreateFileW(Wide(path), access, shareMode, nullptr, disposition, flagsAndAttributes,
                       nullptr);
}

win::BOOL Win32ConsoleServices::MoveFileExW(const char16_t* from, const char16_t* to,
                                            win::DWORD flags) {
  return ::MoveFileExW(Wide(from), Wide(to), flags);
}

win::BOOL Win32ConsoleServices::DeleteFileW(const char16_t* path) {
  return ::DeleteFileW(Wide(path));
}

win::DWORD Win32ConsoleServices::GetFileAttributesW(const char16_t* path) {
  return ::GetFileAttributesW(Wide(path));
}

win::DWORD Win32ConsoleServices::GetFullPathNameW(const char16_t* path, win::DWORD size,
                                                  char16_t* buffer) {
  return ::GetFullPathNameW(Wide(path), size, Wide(buffer), nullptr);
}

win::HANDLE Win32ConsoleServices::FindFirstFileW(const char16_t* pattern,
                                                 win::WIN32_FIND_DATAW* data) {
  return ::FindFirstFileW(Wide(pattern), Native(data));
}

win::BOOL Win32ConsoleServices::FindNextFileW(win::HANDLE find, win::WIN32_FIND_DATAW* data) {
  return ::FindNextFileW(find, Native(data));
}

win::BOOL Win32ConsoleServices::FindClose(win::HANDLE find) { return ::FindClose(find); }

win::DWORD Win32ConsoleServices::GetFileType(win::HANDLE file) { return ::GetFileType(file); }

win::BOOL Win32ConsoleServices::GetFileSizeEx(win::HANDLE file, std::int64_t* size) {
  LARGE_INTEGER native{};
  const BOOL ok = ::GetFileSizeEx(file, &native);
  *size = native.QuadPart;
  return ok;
}

win::BOOL Win32ConsoleServices::GetFileInformationByHandle(win::HANDLE file,
                                                           win::BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(file, reinterpret_cast<::BY_HANDLE_FILE_INFORMATION*>(info));
}

win::BOOL Win32ConsoleServices::GetFileInformationByHandleEx(win::HANDLE file, win::DWORD infoClass,
                                                             void* info, win::DWORD size) {
  // Found at run time: Windows XP has no such function, and the 32-bit
  // build still starts there.
  using Function = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
  static const auto function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
  if (function == nullptr) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  return function(file, static_cast<int>(infoClass), info, size);
}

win::NTSTATUS Win32ConsoleServices::NtQueryInformationFile(win::HANDLE file,
                                                           win::IO_STATUS_BLOCK* status, void* info,
                                                           win::DWORD size, win::DWORD infoClass) {
  static_assert(sizeof(win::IO_STATUS_BLOCK) == sizeof(::IO_STATUS_BLOCK), "the system's layout");
  return ::NtQueryInformationFile(file, reinterpret_cast<::IO_STATUS_BLOCK*>(status), info, size,
                                  static_cast<::FILE_INFORMATION_CLASS>(infoClass));
}

win::BOOL Win32ConsoleServices::SetFilePointerEx(win::HANDLE file, std::int64_t distance,
                                                 win::DWORD moveMethod) {
  LARGE_INTEGER native{};
  native.QuadPart = distance;
  return ::SetFilePointerEx(file, native, nullptr, moveMethod);
}

win::BOOL Win32ConsoleServices::ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                                         win::DWORD* bytesRead) {
  DWORD read = 0;
  const BOOL ok = ::ReadFile(file, buffer, bytesToRead, &read, nullptr);
  *bytesRead = read;
  return ok;
}

win::BOOL Win32ConsoleServices::WriteFile(win::HANDLE file, const void* buffer,
                                          win::DWORD bytesToWrite, win::DWORD* bytesWritten) {
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, buffer, bytesToWrite, &written, nullptr);
  *bytesWritten = written;
  return ok;
}

win::BOOL Win32ConsoleServices::FlushFileBuffers(win::HANDLE file) {
  return ::FlushFileBuffers(file);
}

win::BOOL Win32ConsoleServices::LockFileEx(win::HANDLE file, win::DWORD flags,
                                           std::uint64_t length) {
  OVERLAPPED at{};  // offset 0
  return ::LockFileEx(file, flags, 0, Low(length), High(length), &at);
}

win::BOOL Win32ConsoleServices::UnlockFileEx(win::HANDLE file, std::uint64_t length) {
  OVERLAPPED at{};
  return ::UnlockFileEx(file, 0, Low(length), High(length), &at);
}

win::BOOL Win32ConsoleServices::CloseHandle(win::HANDLE handle) { return ::CloseHandle(handle); }

win::DWORD Win32ConsoleServices::GetLastError() { return ::GetLastError(); }

win::BOOL Win32ConsoleServices::GetKernelObjectSecurity(win::HANDLE handle, win::DWORD securityInfo,
                                                        void* buffer, win::DWORD length,
                                                        win::DWORD* needed) {
  DWORD size = 0;
  const BOOL ok = ::GetKernelObjectSecurity(handle, securityInfo, buffer, length, &size);
  *needed = size;
  return ok;
}

win::BOOL Win32ConsoleServices::LookupAccountSidW(const char16_t* systemName, const void* sid,
                                                  char16_t* name, win::DWORD* nameSize,
                                                  char16_t* domain, win::DWORD* domainSize,
                                                  win::DWORD* use) {
  DWORD nameChars = *nameSize, domainChars = *domainSize;
  SID_NAME_USE kind = SidTypeUnknown;
  const BOOL ok =
      ::LookupAccountSidW(reinterpret_cast<const wchar_t*>(systemName), const_cast<PSID>(sid),
                          Wide(name), &nameChars, Wide(domain), &domainChars, &kind);
  *nameSize = nameChars;
  *domainSize = domainChars;
  *use = static_cast<win::DWORD>(kind);
  return ok;
}

win::BOOL Win32ConsoleServices::GetComputerNameW(char16_t* buffer, win::DWORD* size) {
  DWORD native = *size;
  const BOOL ok = ::GetComputerNameW(Wide(buffer), &native);
  *size = native;
  return ok;
}

void Win32ConsoleServices::GetSystemTime(win::SYSTEMTIME* time) {
  ::GetSystemTime(reinterpret_cast<::SYSTEMTIME*>(time));
}

win::DWORD Win32ConsoleServices::GetTickCount() { return ::GetTickCount(); }

win::DWORD Win32ConsoleServices::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

void Win32ConsoleServices::Sleep(win::DWORD milliseconds) { ::Sleep(milliseconds); }

int Win32ConsoleServices::MultiByteToWideChar(win::UINT codePage, win::DWORD flags,
                                              const char* bytes, int byteCount, char16_t* wide,
                                              int wideCount) {
  return ::MultiByteToWideChar(codePage, flags, bytes, byteCount, Wide(wide), wideCount);
}

win::DWORD Win32ConsoleServices::FormatMessageW(win::DWORD errorCode, char16_t* buffer,
                                                win::DWORD size) {
  return ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          errorCode, 0, Wide(buffer), size, nullptr);
}

}  // namespace kestrum
