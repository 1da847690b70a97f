// The console program's services on real Windows: each a direct call of the
// Win32 function of the same name.
#pragma once

#include "platform/console_services.h"

namespace kestrum {

class Win32ConsoleServices final : public ConsoleServices {
 public:
  win::HANDLE GetStdHandle(win::DWORD which) override;
  win::BOOL GetConsoleMode(win::HANDLE handle, win::DWORD* mode) override;
  win::BOOL WriteConsoleW(win::HANDLE console, const char16_t* text, win::DWORD length,
                          win::DWORD* written) override;
  win::HANDLE CreateFileW(const char16_t* path, win::DWORD access, win::DWORD shareMode,
                          win::DWORD disposition, win::DWORD flagsAndAttributes) override;
  win::DWORD GetFileType(win::HANDLE file) override;
  win::BOOL GetFileSizeEx(win::HANDLE file, std::int64_t* size) override;
  win::BOOL GetFileInformationByHandle(win::HANDLE file,
                                       win::BY_HANDLE_FILE_INFORMATION* info) override;
  win::BOOL GetFileInformationByHandleEx(win::HANDLE file, win::DWORD infoClass, void* info,
                                         win::DWORD size) override;
  win::NTSTATUS NtQueryInformationFile(win::HANDLE file, win::IO_STATUS_BLOCK* status, void* info,
                                       win::DWORD size, win::DWORD infoClass) override;
  win::BOOL SetFilePointerEx(win::HANDLE file, std::int64_t distance,
                             win::DWORD moveMethod) override;
  win::BOOL ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                     win::DWORD* bytesRead) override;
  win::BOOL WriteFile(win::HANDLE file, const void* buffer, win::DWORD bytesToWrite,
                      win::DWORD* bytesWritten) override;
  win::BOOL FlushFileBuffers(win::HANDLE file) override;
  win::BOOL LockFileEx(win::HANDLE file, win::DWORD flags, std::uint64_t length) override;
  win::BOOL UnlockFileEx(win::HANDLE file, std::uint64_t length) override;
  win::BOOL CloseHandle(win::HANDLE handle) override;
  win::BOOL MoveFileExW(const char16_t* from, const char16_t* to, win::DWORD flags) override;
  win::BOOL DeleteFileW(const char16_t* path) override;
  win::DWORD GetFileAttributesW(const char16_t* path) override;
  win::DWORD GetFullPathNameW(const char16_t* path, win::DWORD size, char16_t* buffer) override;
  win::HANDLE FindFirstFileW(const char16_t* pattern, win::WIN32_FIND_DATAW* data) override;
  win::BOOL FindNextFileW(win::HANDLE find, win::WIN32_FIND_DATAW* data) override;
  win::BOOL FindClose(win::HANDLE find) override;
  win::DWORD GetLastError() override;
  win::BOOL GetKernelObjectSecurity(win::HANDLE handle, win::DWORD securityInfo, void* buffer,
                                    win::DWORD length, win::DWORD* needed) override;
  win::BOOL LookupAccountSidW(const char16_t* systemName, const void* sid, char16_t* name,
                              win::DWORD* nameSize, char16_t* domain, win::DWORD* domainSize,
                              win::DWORD* use) override;
  win::BOOL GetComputerNameW(char16_t* buffer, win::DWORD* size) override;
  void GetSystemTime(win::SYSTEMTIME* time) override;
  win::DWORD GetTickCount() override;
  win::DWORD GetCurrentProcessId() override;
  void Sleep(win::DWORD milliseconds) override;
  int MultiByteToWideChar(win::UINT codePage, win::DWORD flags, const char* bytes, int byteCount,
                          char16_t* wide, int wideCount) override;
  win::DWORD FormatMessageW(win::DWORD errorCode, char16_t* buffer, win::DWORD size) override;
};

}  // namespace kestrum
