// In-memory console, report files, computer and clock for the console
// program's tests: standard output and error as a console or as a pipe,
// files that another writer holds open or locked until a moment on the fake
// clock, writes that fail, and a record of every pause and call.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console_services.h"

namespace kestrum::testing {

class FakeConsoleServices : public ConsoleServices {
 public:
  // --- Seeding --------------------------------------------------------------
  /// Standard output and error are a console (else a pipe).
  bool stdIsConsole = false;
  std::u16string computerName = u"PC-07";
  win::SYSTEMTIME systemTime{2026, 12, 3, 16, 9, 30, 5, 0};
  /// 1252 or 932, for MultiByteToWideChar.
  int codePage = 1252;

  /// Paths are UTF-8 and compared as given.
  void AddFile(const std::string& path, const std::string& bytes);
  void AddFolder(const std::string& path);
  /// `alias` reaches the file `path` as another spelling does on Windows (a
  /// short name, \\?\, a mapped drive beside its share): the same file,
  /// as GetFileInformationByHandle tells.
  void AddAlias(const std::string& alias, const std::string& path);
  /// A hard link: `link` is listed in its folder and is the file `path`.
  void AddHardLink(const std::string& link, const std::string& path);
  /// The file system gives no 64-bit index for the file (0), and with
  /// `noIdentity` no 128-bit id either.
  void UnknownIndex(const std::string& path, bool noIdentity = false);
  /// The 64-bit index of `path` is that of `other` (ReFS, some file
  /// servers), while its 128-bit id stays its own.
  void ShareIndex(const std::string& path, const std::string& other) { sharedIndex_[path] = other; }
  /// Windows before 8: no FileIdInfo, the old index and serial number.
  bool noFileIdInfo = false;
  /// Listed in its folder, but gone by the time it is opened.
  void AddVanishing(const std::string& path);
  /// The folder exists but listing it is refused.
  void Unlistable(const std::string& path);
  /// Another writer holds the file open, without sharing, until the clock
  /// reaches `untilTick` (0: for ever; the file is made if missing).
  void HoldOpen(const std::string& path, win::DWORD untilTick = 0);
  /// The file's rights let this computer read and append to it, never
  /// overwrite it: an open that asks to write data is refused.
  void AppendOnly(const std::string& path);
  /// Another computer holds a byte-range lock on it until `untilTick`.
  void Lock(const std::string& path, win::DWORD untilTick = 0);
  /// The next write fails with `error` after writing `bytesFirst` bytes.
  void FailNextWrite(win::DWORD error, std::size_t bytesFirst = 0);
  /// Every MoveFileExW fails with this error (0: none fails).
  win::DWORD moveError = 0;
  /// Reading the file stops at `offset`: the read that starts there fails.
  void FailReadAt(const std::string& path, std::size_t offset, win::DWORD error);
  /// Who made a file or a folder and who may do what to it, by SIDs as
  /// text; every one is made by Administrators, with SYSTEM and
  /// Administrators full control, until a test says otherwise.
  struct AccessGrant {
    std::string sid;
    win::DWORD mask;
    win::BYTE flags = 0;
    win::BYTE type = win::ACCESS_ALLOWED_ACE_TYPE;
  };
  void SetSecurity(const std::string& path, const std::string& owner,
                   std::vector<AccessGrant> entries);
  /// The file has no access list at all.
  void NoAccessList(const std::string& path);
  /// Reading the file's security fails with `error`.
  void FailSecurity(const std::string& path, win::DWORD error);
  /// What LookupAccountSidW says of a SID (the well-known ones and CORP's
  /// groups are there from the start); a SID not named fails the lookup.
  void AddAccount(const std::string& sid, const std::string& domain, const std::string& name,
                  win::DWORD use = win::SidTypeUser);
  /// An account only the server `server` can name (one of its local groups).
  void AddServerAccount(const std::string& server, const std::string& sid,
                        const std::string& domain, const std::string& name);
  /// The servers LookupAccountSidW was asked of, "" for this computer.
  std::vector<std::string> lookupsAsked;

  // --- Observation ----------------------------------------------------------
  std::string ConsoleText(win::DWORD which) const;  // UTF-8 of what the console showed
  std::string PipeBytes(win::DWORD which) const;
  bool Exists(const std::string& path) const;
  /// Every file's path, in order.
  std::vector<std::string> Files() const;
  std::string Contents(const std::string& path) const;
  int OpenHandleCount() const { return static_cast<int>(open_.size()); }
  int LockCount() const;
  std::vector<win::DWORD> sleeps;
  std::vector<std::string> calls;
  int CallCount(const std::string& name) const;
  struct CreateFileCall {
    std::string path;
    win::DWORD access, shareMode, disposition;
  };
  std::vector<CreateFileCall> createFiles;
  std::vector<win::DWORD> lockFlags;
  win::DWORD tick = 500000;
  /// How far the clock moves at each ReadFile: a slow share.
  win::DWORD ticksPerRead = 0;

  // --- ConsoleServices ------------------------------------------------------
  win::HANDLE GetStdHandle(win::DWORD which) override;
  win::BOOL GetConsoleMode(win::HANDLE handle, win::DWORD* mode) override;
  win::BOOL WriteConsoleW(win::HANDLE console, const char16_t* text, win::DWORD length,
                          win::DWORD* written) override;
  win::HANDLE CreateFileW(const char16_t* path, win::DWORD access, win::DWORD shareMode,
                          win::DWORD disposition, win::DWORD flagsAndAttributes) override;
  win::DWORD GetFileType(win::HANDLE file) override;
  win::BOOL GetFileSizeEx(win::HANDLE file, std::int64_t* size) override;
  /// The file's index is its path's hash, on volume 0x4B45.
  win::BOOL GetFileInformationByHandle(win::HANDLE file,
                                       win::BY_HANDLE_FILE_INFORMATION* info) override;
  /// FileIdInfo: the same index in the id's low half, on volume 0x4B45.
  win::BOOL GetFileInformationByHandleEx(win::HANDLE file, win::DWORD infoClass, void* info,
                                         win::DWORD size) override;
  /// FileInternalInformation: the same index.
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
  /// Relative paths are taken from C:\Work; '/' is '\'.
  win::DWORD GetFullPathNameW(const char16_t* path, win::DWORD size, char16_t* buffer) override;
  /// Lists in reverse name order, "." and ".." first: the program sorts.
  win::HANDLE FindFirstFileW(const char16_t* pattern, win::WIN32_FIND_DATAW* data) override;
  win::BOOL FindNextFileW(win::HANDLE find, win::WIN32_FIND_DATAW* data) override;
  win::BOOL FindClose(win::HANDLE find) override;
  int OpenFindCount() const { return static_cast<int>(finds_.size()); }
  win::DWORD GetLastError() override { return lastError_; }
  win::BOOL GetKernelObjectSecurity(win::HANDLE handle, win::DWORD securityInfo, void* buffer,
                                    win::DWORD length, win::DWORD* needed) override;
  win::BOOL LookupAccountSidW(const char16_t* systemName, const void* sid, char16_t* name,
                              win::DWORD* nameSize, char16_t* domain, win::DWORD* domainSize,
                              win::DWORD* use) override;
  win::BOOL GetComputerNameW(char16_t* buffer, win::DWORD* size) override;
  void GetSystemTime(win::SYSTEMTIME* time) override { *time = systemTime; }
  win::DWORD GetTickCount() override { return tick; }
  win::DWORD GetCurrentProcessId() override { return 4242; }
  void Sleep(win::DWORD milliseconds) override;
  int MultiByteToWideChar(win::UINT codePage, win::DWORD flags, const char* bytes, int byteCount,
                          char16_t* wide, int wideCount) override;
  win::DWORD FormatMessageW(win::DWORD errorCode, char16_t* buffer, win::DWORD size) override;

 private:
  struct File {
    std::string bytes;
    bool held = false;
    win::DWORD heldUntil = 0;
    bool locked = false;
    win::DWORD lockedUntil = 0;
    bool appendOnly = false;
    std::size_t failReadAt = SIZE_MAX;
    win::DWORD readError = 0;
    std::string owner = "S-1-5-32-544";
    std::vector<AccessGrant> entries = {{"S-1-5-18", 0x1F01FF}, {"S-1-5-32-544", 0x1F01FF}};
    bool noAccessList = false;
    win::DWORD securityError = 0;
    bool unknownIndex = false;
    bool noIdentity = false;
  };
  struct Account {
    std::string domain, name;
    win::DWORD use;
  };
  std::map<std::string, Account> accounts_ = {
      {"S-1-1-0", {"", "Everyone", 5}},
      {"S-1-5-18", {"NT AUTHORITY", "SYSTEM", 5}},
      {"S-1-5-11", {"NT AUTHORITY", "Authenticated Users", 5}},
      {"S-1-5-32-544", {"BUILTIN", "Administrators", 4}},
      {"S-1-5-32-545", {"BUILTIN", "Users", 4}},
      {"S-1-5-21-1-2-3-512", {"CORP", "Domain Admins", 2}},
      {"S-1-5-21-1-2-3-513", {"CORP", "Domain Users", 2}},
      {"S-1-5-21-1-2-3-515", {"CORP", "Domain Computers", 2}},
      {"S-1-5-21-1-2-3-1001", {"CORP", "admin", win::SidTypeUser}},
      {"S-1-5-21-1-2-3-1107", {"CORP", "PC-07$", win::SidTypeUser}},
      {"S-1-5-21-1-2-3-1112", {"CORP", "PC-12$", win::SidTypeComputer}},
  };

  struct Open {
    std::string path;  // empty for the standard handles
    std::int64_t position = 0;
    bool locking = false;
    win::DWORD access = 0;
    bool folder = false;
  };
  // What a handle's security and identity come from: a file's, or a folder's.
  const File& Seeded(const Open& open) const;
  std::uint64_t IndexOf(const Open& open) const;
  std::map<std::string, File> folderSecurity_;
  std::set<std::string> hardLinks_;
  std::map<std::string, std::string> sharedIndex_;
  std::map<std::string, std::map<std::string, Account>> serverAccounts_;

  bool Busy(bool flag, win::DWORD until) const;
  std::string Folder(const std::string& path) const;
  Open* Find(win::HANDLE handle);
  win::BOOL Fail(win::DWORD error);
  void Record(const char* call) { calls.emplace_back(call); }

  std::map<std::string, File> files_;
  std::set<std::string> folders_{"C:", "C:\\Reports", "\\\\fileserver\\reports"};
  std::map<win::HANDLE, Open> open_;
  std::set<std::string> vanishing_;
  std::map<std::string, std::string> aliases_;
  std::string Resolve(std::string name) const;
  std::set<std::string> unlistable_;
  struct Listing {
    std::vector<std::pair<std::string, win::DWORD>> entries;  // name, attributes
    std::size_t next = 0;
  };
  std::map<win::HANDLE, Listing> finds_;
  bool NextEntry(win::HANDLE find, win::WIN32_FIND_DATAW* data);
  std::map<win::DWORD, std::u16string> console_;
  std::map<win::DWORD, std::string> pipe_;
  std::uintptr_t nextHandle_ = 0x2000;
  win::DWORD lastError_ = 0;
  bool failWrite_ = false;
  win::DWORD writeError_ = 0;
  std::size_t writeBytesFirst_ = 0;
};

}  // namespace kestrum::testing
