// The console program's own seam to the operating system, beside the one the
// box program uses: standard output and error, the report file and its lock,
// the summary page's replacement, the computer's name, the clock and
// code-page conversion. Windows' own names, arguments and results; UTF-16
// text as char16_t. The program is handed one instance; a test hands it a fake.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace kestrum {

class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  // Standard handles and the console (kernel32).
  virtual win::HANDLE GetStdHandle(win::DWORD which) = 0;
  /// Succeeds only for a console; a pipe or a file fails it.
  virtual win::BOOL GetConsoleMode(win::HANDLE handle, win::DWORD* mode) = 0;
  virtual win::BOOL WriteConsoleW(win::HANDLE console, const char16_t* text, win::DWORD length,
                                  win::DWORD* written) = 0;

  // Files, by wide name: a report may live in a folder that the ANSI code
  // page cannot spell. No security attributes and no template are passed.
  virtual win::HANDLE CreateFileW(const char16_t* path, win::DWORD access, win::DWORD shareMode,
                                  win::DWORD disposition, win::DWORD flagsAndAttributes) = 0;
  virtual win::DWORD GetFileType(win::HANDLE file) = 0;
  virtual win::BOOL GetFileSizeEx(win::HANDLE file, std::int64_t* size) = 0;
  virtual win::BOOL GetFileInformationByHandle(win::HANDLE file,
                                               win::BY_HANDLE_FILE_INFORMATION* info) = 0;
  /// FileIdInfo: who the file is, asked of its volume (slow under Wine);
  /// fails where Windows is older than 8.
  virtual win::BOOL GetFileInformationByHandleEx(win::HANDLE file, win::DWORD infoClass, void* info,
                                                 win::DWORD size) = 0;
  /// ntdll's: FileInternalInformation, the file's 64-bit index alone, which
  /// asks nothing of the volume and so costs little a file.
  virtual win::NTSTATUS NtQueryInformationFile(win::HANDLE file, win::IO_STATUS_BLOCK* status,
                                               void* info, win::DWORD size,
                                               win::DWORD infoClass) = 0;
  /// Moves the file pointer; the new position is not reported.
  virtual win::BOOL SetFilePointerEx(win::HANDLE file, std::int64_t distance,
                                     win::DWORD moveMethod) = 0;
  virtual win::BOOL ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                             win::DWORD* bytesRead) = 0;
  virtual win::BOOL WriteFile(win::HANDLE file, const void* buffer, win::DWORD bytesToWrite,
                              win::DWORD* bytesWritten) = 0;
  virtual win::BOOL FlushFileBuffers(win::HANDLE file) = 0;
  /// A byte-range lock from offset 0 over `length` bytes.
  virtual win::BOOL LockFileEx(win::HANDLE file, win::DWORD flags, std::uint64_t length) = 0;
  virtual win::BOOL UnlockFileEx(win::HANDLE file, std::uint64_t length) = 0;
  virtual win::BOOL CloseHandle(win::HANDLE handle) = 0;
  /// Renames in one step; MOVEFILE_REPLACE_EXISTING replaces what is there.
  virtual win::BOOL MoveFileExW(const char16_t* from, const char16_t* to, win::DWORD flags) = 0;
  virtual win::BOOL DeleteFileW(const char16_t* path) = 0;
  /// INVALID_FILE_ATTRIBUTES when the path names nothing that can be reached.
  virtual win::DWORD GetFileAttributesW(const char16_t* path) = 0;
  /// The absolute path, without "." and ".."; the number of characters
  /// written, or the room needed (with its terminator) when `size` is short.
  virtual win::DWORD GetFullPathNameW(const char16_t* path, win::DWORD size, char16_t* buffer) = 0;
  /// A folder's entries: INVALID_HANDLE_VALUE when it cannot be listed.
  virtual win::HANDLE FindFirstFileW(const char16_t* pattern, win::WIN32_FIND_DATAW* data) = 0;
  virtual win::BOOL FindNextFileW(win::HANDLE find, win::WIN32_FIND_DATAW* data) = 0;
  virtual win::BOOL FindClose(win::HANDLE find) = 0;
  virtual win::DWORD GetLastError() = 0;

  // Who made a file and who may change it (advapi32).
  /// The security descriptor of an open handle (a file opened with
  /// READ_CONTROL), in its self-relative form, into the caller's buffer: one
  /// call where GetSecurityInfo makes two and allocates. FALSE with
  /// ERROR_INSUFFICIENT_BUFFER and the size in `*needed` when it is short.
  virtual win::BOOL GetKernelObjectSecurity(win::HANDLE handle, win::DWORD securityInfo,
                                            void* buffer, win::DWORD length,
                                            win::DWORD* needed) = 0;
  /// The account's name and domain and what it is (SidType...), asked of
  /// `systemName` (a server's name; null: this computer); the sizes in
  /// characters, with the terminator when they are short.
  virtual win::BOOL LookupAccountSidW(const char16_t* systemName, const void* sid, char16_t* name,
                                      win::DWORD* nameSize, char16_t* domain,
                                      win::DWORD* domainSize, win::DWORD* use) = 0;

  // The computer and the clock.
  virtual win::BOOL GetComputerNameW(char16_t* buffer, win::DWORD* size) = 0;
  /// The current time in UTC.
  virtual void GetSystemTime(win::SYSTEMTIME* time) = 0;
  virtual win::DWORD GetTickCount() = 0;
  virtual win::DWORD GetCurrentProcessId() = 0;
  virtual void Sleep(win::DWORD milliseconds) = 0;

  // Text.
  virtual int MultiByteToWideChar(win::UINT codePage, win::DWORD flags, const char* bytes,
                                  int byteCount, char16_t* wide, int wideCount) = 0;
  /// The system's text for a Windows error code, in the user's language;
  /// the number of characters written, 0 when there is none.
  virtual win::DWORD FormatMessageW(win::DWORD errorCode, char16_t* buffer, win::DWORD size) = 0;
};

/// Owner of a handle from ConsoleServices, closed through them: by
/// CloseHandle, or by `close` (FindClose for a folder's listing).
class ConsoleHandle {
 public:
  using Close = win::BOOL (ConsoleServices::*)(win::HANDLE);
  ConsoleHandle(ConsoleServices& services, win::HANDLE handle,
                Close close = &ConsoleServices::CloseHandle)
      : services_(services), handle_(handle), close_(close) {}
  ~ConsoleHandle() {
    if (*this) (services_.*close_)(handle_);
  }
  ConsoleHandle(ConsoleHandle&& other) noexcept
      : services_(other.services_), handle_(other.handle_), close_(other.close_) {
    other.handle_ = win::INVALID_HANDLE_VALUE;
  }
  ConsoleHandle(const ConsoleHandle&) = delete;
  ConsoleHandle& operator=(const ConsoleHandle&) = delete;

  explicit operator bool() const {
    return handle_ != win::INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  win::HANDLE Get() const { return handle_; }

 private:
  ConsoleServices& services_;
  win::HANDLE handle_;
  Close close_;
};

}  // namespace kestrum
