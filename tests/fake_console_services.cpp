#include "tests/fake_console_services.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "console/file_security.h"
#include "platform/text_encoding.h"

namespace kestrum::testing {

namespace {

// '/' as '\\', and without a separator at the end.
std::string Plain(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

bool MayRead(win::DWORD access) { return access & (win::GENERIC_READ | win::FILE_READ_DATA); }
bool MayOverwrite(win::DWORD access) {
  return access & (win::GENERIC_WRITE | win::FILE_WRITE_DATA);
}
bool MayAppend(win::DWORD access) {
  return MayOverwrite(access) || (access & win::FILE_APPEND_DATA);
}

win::HANDLE StdHandle(win::DWORD which) {
  return reinterpret_cast<win::HANDLE>(
      static_cast<std::uintptr_t>(which == win::STD_OUTPUT_HANDLE ? 0x11 : 0x12));
}

// A few characters of code page 932 with their Unicode values; any other
// double-byte character maps into the private-use area, which keeps the
// conversion one-to-one for the tests.
char16_t ShiftJis(unsigned lead, unsigned trail) {
  switch (lead << 8 | trail) {
    case 0x82A0:
      return u'\u3042';  // HIRAGANA A
    case 0x93FA:
      return u'\u65E5';  // the first character of "Japan"
    case 0x967B:
      return u'\u672C';
    case 0x955C:
      return u'\u8868';  // its second byte is a backslash's
    default:
      return static_cast<char16_t>(0xE000 + ((lead << 8 | trail) % 0x1800));
  }
}

bool IsShiftJisLead(unsigned byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

// --- Seeding ----------------------------------------------------------------

void FakeConsoleServices::AddFile(const std::string& path, const std::string& bytes) {
  files_[path].bytes = bytes;
}

void FakeConsoleServices::AddFolder(const std::string& path) { folders_.insert(path); }

void FakeConsoleServices::AddVanishing(const std::string& path) { vanishing_.insert(path); }

void FakeConsoleServices::Unlistable(const std::string& path) { unlistable_.insert(path); }

void FakeConsoleServices::HoldOpen(const std::string& path, win::DWORD untilTick) {
  File& file = files_[path];
  file.held = true;
  file.heldUntil = untilTick;
}

void FakeConsoleServices::SetSecurity(const std::string& path, const std::string& owner,
                                      std::vector<AccessGrant> entries) {
  File& file = folders_.count(path) != 0 ? folderSecurity_[path] : files_[path];
  file.owner = owner;
  file.entries = std::move(entries);
  file.noAccessList = false;
}

void FakeConsoleServices::NoAccessList(const std::string& path) {
  files_[path].noAccessList = true;
}

void FakeConsoleServices::FailSecurity(const std::string& path, win::DWORD error) {
  (folders_.count(path) != 0 ? folderSecurity_[path] : files_[path]).securityError = error;
}

void FakeConsoleServices::AddHardLink(const std::string& link, const std::string& path) {
  aliases_[link] = path;
  hardLinks_.insert(link);
}

void FakeConsoleServices::UnknownIndex(const std::string& path, bool noIdentity) {
  files_[path].unknownIndex = true;
  files_[path].noIdentity = noIdentity;
}

void FakeConsoleServices::AddServerAccount(const std::string& server, const std::string& sid,
                                           const std::string& domain, const std::string& name) {
  serverAccounts_[server][sid] = {domain, name, win::SidTypeUser};
}

const FakeConsoleServices::File& FakeConsoleServices::Seeded(const Open& open) const {
  static const File kFolder;
  if (!open.folder) return files_.at(open.path);
  const auto found = folderSecurity_.find(open.path);
  return found == folderSecurity_.end() ? kFolder : found->second;
}

std::uint64_t FakeConsoleServices::IndexOf(const Open& open) const {
  return std::hash<std::string>()(open.path) | 1;
}

void FakeConsoleServices::AddAccount(const std::string& sid, const std::string& domain,
                                     const std::string& name, win::DWORD use) {
  accounts_[sid] = {domain, name, use};
}

void FakeConsoleServices::AppendOnly(const std::string& path) { files_[path].appendOnly = true; }

void FakeConsoleServices::Lock(const std::string& path, win::DWORD untilTick) {
  File& file = files_[path];
  file.locked = true;
  file.lockedUntil = untilTick;
}

void FakeConsoleServices::FailNextWrite(win::DWORD error, std::size_t bytesFirst) {
  failWrite_ = true;
  writeError_ = error;
  writeBytesFirst_ = bytesFirst;
}

// --- Observation ------------------------------------------------------------

std::string FakeConsoleServices::ConsoleText(win::DWORD which) const {
  const auto found = console_.find(which);
  return found == console_.end() ? std::string() : Utf16ToUtf8(found->second);
}

std::string FakeConsoleServices::PipeBytes(win::DWORD which) const {
  const auto found = pipe_.find(which);
  return found == pipe_.end() ? std::string() : found->second;
}

bool FakeConsoleServices::Exists(const std::string& path) const { return files_.count(path) > 0; }

int FakeConsoleServices::CallCount(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

std::vector<std::string> FakeConsoleServices::Files() const {
  std::vector<std::string> paths;
  for (const auto& entry : files_) paths.push_back(entry.first);
  return paths;
}

std::string FakeConsoleServices::Contents(const std::string& path) const {
  return files_.at(path).bytes;
}

int FakeConsoleServices::LockCount() const {
  return static_cast<int>(std::count_if(open_.begin(), open_.end(),
                                        [](const auto& entry) { return entry.second.locking; }));
}

// --- Helpers ----------------------------------------------------------------

bool FakeConsoleServices::Busy(bool flag, win::DWORD until) const {
  return flag && (until == 0 || tick < until);
}

std::string FakeConsoleServices::Folder(const std::string& path) const {
  const auto slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

FakeConsoleServices::Open* FakeConsoleServices::Find(win::HANDLE handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : &found->second;
}

win::BOOL FakeConsoleServices::Fail(win::DWORD error) {
  lastError_ = error;
  return win::FALSE;
}

// --- ConsoleServices ----------------------------------------------------------

win::HANDLE FakeConsoleServices::GetStdHandle(win::DWORD which) {
  Record("GetStdHandle");
  return StdHandle(which);
}

win::BOOL FakeConsoleServices::GetConsoleMode(win::HANDLE handle, win::DWORD* mode) {
  Record("GetConsoleMode");
  *mode = 0;
  if (!stdIsConsole || Find(handle) != nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  *mode = 3;
  return win::TRUE;
}

win::BOOL FakeConsoleServices::WriteConsoleW(win::HANDLE console, const char16_t* text,
                                             win::DWORD length, win::DWORD* written) {
  Record("WriteConsoleW");
  const win::DWORD which =
      console == StdHandle(win::STD_OUTPUT_HANDLE) ? win::STD_OUTPUT_HANDLE : win::STD_ERROR_HANDLE;
  console_[which].append(text, length);
  *written = length;
  return win::TRUE;
}

win::HANDLE FakeConsoleServices::CreateFileW(const char16_t* path, win::DWORD access,
                                             win::DWORD shareMode, win::DWORD disposition,
                                             win::DWORD flagsAndAttributes) {
  Record("CreateFileW");
  const std::string name = Resolve(Plain(Utf16ToUtf8(path)));
  createFiles.push_back({name, access, shareMode, disposition});
  if (folders_.count(name) != 0) {
    // A folder opens only as Windows lets it: with backup semantics.
    if (!(flagsAndAttributes & win::FILE_FLAG_BACKUP_SEMANTICS) ||
        disposition != win::OPEN_EXISTING) {
      lastError_ = win::ERROR_ACCESS_DENIED;
      return win::INVALID_HANDLE_VALUE;
    }
    const auto handle = reinterpret_cast<win::HANDLE>(nextHandle_++);
    open_[handle] = Open{name, 0, false, access, true};
    return handle;
  }
  auto found = files_.find(name);
  if (found == files_.end()) {
    if (folders_.count(Folder(name)) == 0) {
      lastError_ = win::ERROR_PATH_NOT_FOUND;
      return win::INVALID_HANDLE_VALUE;
    }
    if (disposition == win::OPEN_EXISTING) {
      lastError_ = win::ERROR_FILE_NOT_FOUND;
      return win::INVALID_HANDLE_VALUE;
    }
    found = files_.emplace(name, File{}).first;
  } else if (disposition == win::CREATE_NEW) {
    lastError_ = win::ERROR_FILE_EXISTS;
    return win::INVALID_HANDLE_VALUE;
  } else {
    const File& file = found->second;
    if (file.appendOnly && MayOverwrite(access)) {
      lastError_ = win::ERROR_ACCESS_DENIED;
      return win::INVALID_HANDLE_VALUE;
    }
    // Our own handles share only reading: a second writer is refused, as
    // another process would be.
    const bool ownConflict = std::any_of(open_.begin(), open_.end(), [&](const auto& entry) {
      return entry.second.path == name &&
             (MayAppend(access) || !(shareMode & win::FILE_SHARE_WRITE));
    });
    if (Busy(file.held, file.heldUntil) || ownConflict) {
      lastError_ = win::ERROR_SHARING_VIOLATION;
      return win::INVALID_HANDLE_VALUE;
    }
    lastError_ = win::ERROR_ALREADY_EXISTS;
  }
  const auto handle = reinterpret_cast<win::HANDLE>(nextHandle_++);
  open_[handle] = Open{name, 0, false, access};
  return handle;
}

win::BOOL FakeConsoleServices::GetKernelObjectSecurity(win::HANDLE handle, win::DWORD securityInfo,
                                                       void* buffer, win::DWORD length,
                                                       win::DWORD* needed) {
  Record("GetKernelObjectSecurity");
  Open* open = Find(handle);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (!(open->access & (win::READ_CONTROL | win::GENERIC_READ | win::GENERIC_ALL))) {
    return Fail(win::ERROR_ACCESS_DENIED);
  }
  const File& seeded = Seeded(*open);
  if (seeded.securityError != 0) return Fail(seeded.securityError);
  // Self-relative, as the system gives it: the header, the owner's SID,
  // then the access list.
  const auto put = [](std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  };
  std::string bytes(20, '\0');
  bytes[0] = 1;
  win::WORD control = win::SE_SELF_RELATIVE;
  if ((securityInfo & win::OWNER_SECURITY_INFORMATION) && !seeded.owner.empty()) {
    put(bytes, 4, static_cast<std::uint32_t>(bytes.size()), 4);
    bytes += SidFromText(seeded.owner);
  }
  if ((securityInfo & win::DACL_SECURITY_INFORMATION) && !seeded.noAccessList) {
    control |= win::SE_DACL_PRESENT;
    put(bytes, 16, static_cast<std::uint32_t>(bytes.size()), 4);
    std::string acl(8, '\0');
    for (const AccessGrant& entry : seeded.entries) {
      const SidBytes sid = SidFromText(entry.sid);
      // An object entry holds its flags (here: no object types) before its SID.
      const bool object = entry.type == win::ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                          entry.type == win::ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
      std::string ace(object ? 12 : 8, '\0');
      ace[0] = static_cast<char>(entry.type);
      ace[1] = static_cast<char>(entry.flags);
      put(ace, 2, static_cast<std::uint32_t>(ace.size() + sid.size()), 2);
      put(ace, 4, entry.mask, 4);
      acl += ace + sid;
    }
    acl[0] = 2;
    put(acl, 2, static_cast<std::uint32_t>(acl.size()), 2);
    put(acl, 4, static_cast<std::uint32_t>(seeded.entries.size()), 2);
    bytes += acl;
  }
  put(bytes, 2, control, 2);
  *needed = static_cast<win::DWORD>(bytes.size());
  if (length < bytes.size()) return Fail(win::ERROR_INSUFFICIENT_BUFFER);
  std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
  return win::TRUE;
}

win::BOOL FakeConsoleServices::LookupAccountSidW(const char16_t* systemName, const void* sid,
                                                 char16_t* name, win::DWORD* nameSize,
                                                 char16_t* domain, win::DWORD* domainSize,
                                                 win::DWORD* use) {
  Record("LookupAccountSidW");
  const std::string server = systemName != nullptr ? Utf16ToUtf8(systemName) : "";
  lookupsAsked.push_back(server);
  const auto* bytes = static_cast<const unsigned char*>(sid);
  const SidBytes copy = CopySid(bytes, 8 + 4 * 15);
  // A server names its own accounts and the domain's; this computer only
  // the domain's.
  const auto local = serverAccounts_.find(server);
  auto found = accounts_.end();
  if (!server.empty() && local != serverAccounts_.end() &&
      local->second.count(SidText(copy)) != 0) {
    found = local->second.find(SidText(copy));
  } else {
    found = accounts_.find(SidText(copy));
  }
  if (copy.empty() || found == accounts_.end() ||
      (local != serverAccounts_.end() && found == local->second.end())) {
    return Fail(win::ERROR_NONE_MAPPED);
  }
  const std::u16string wideName = Utf8ToUtf16(found->second.name);
  const std::u16string wideDomain = Utf8ToUtf16(found->second.domain);
  if (*nameSize <= wideName.size() || *domainSize <= wideDomain.size()) {
    *nameSize = static_cast<win::DWORD>(wideName.size() + 1);
    *domainSize = static_cast<win::DWORD>(wideDomain.size() + 1);
    return Fail(win::ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(wideName.begin(), wideName.end(), name);
  name[wideName.size()] = 0;
  std::copy(wideDomain.begin(), wideDomain.end(), domain);
  domain[wideDomain.size()] = 0;
  *nameSize = static_cast<win::DWORD>(wideName.size());
  *domainSize = static_cast<win::DWORD>(wideDomain.size());
  *use = found->second.use;
  return win::TRUE;
}

win::DWORD FakeConsoleServices::GetFileType(win::HANDLE file) {
  Record("GetFileType");
  return Find(file) != nullptr ? win::FILE_TYPE_DISK : 0;
}

win::BOOL FakeConsoleServices::GetFileSizeEx(win::HANDLE file, std::int64_t* size) {
  Record("GetFileSizeEx");
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  *size = static_cast<std::int64_t>(files_.at(open->path).bytes.size());
  return win::TRUE;
}

win::BOOL FakeConsoleServices::GetFileInformationByHandle(win::HANDLE file,
                                                          win::BY_HANDLE_FILE_INFORMATION* info) {
  Record("GetFileInformationByHandle");
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  *info = {};
  info->dwVolumeSerialNumber = 0x4B45;
  const bool unknown = !open->folder && files_.at(open->path).noIdentity;
  const std::uint64_t index = unknown ? 0 : IndexOf(*open);
  info->nFileIndexHigh = static_cast<win::DWORD>(index >> 32);
  info->nFileIndexLow = static_cast<win::DWORD>(index);
  info->nNumberOfLinks = 1;
  return win::TRUE;
}

win::BOOL FakeConsoleServices::GetFileInformationByHandleEx(win::HANDLE file, win::DWORD infoClass,
                                                            void* info, win::DWORD size) {
  Record("GetFileInformationByHandleEx");
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (noFileIdInfo || infoClass != win::FileIdInfo || size < sizeof(win::FILE_ID_INFO)) {
    return Fail(win::ERROR_INVALID_PARAMETER);
  }
  win::FILE_ID_INFO id{};
  id.VolumeSerialNumber = 0x4B45;
  if (open->folder || !files_.at(open->path).noIdentity) {
    const std::uint64_t index = IndexOf(*open);
    for (int i = 0; i < 8; ++i) id.FileId[i] = static_cast<win::BYTE>(index >> (8 * i));
  }
  std::memcpy(info, &id, sizeof id);
  return win::TRUE;
}

win::NTSTATUS FakeConsoleServices::NtQueryInformationFile(win::HANDLE file,
                                                          win::IO_STATUS_BLOCK* status, void* info,
                                                          win::DWORD size, win::DWORD infoClass) {
  Record("NtQueryInformationFile");
  Open* open = Find(file);
  constexpr win::NTSTATUS kInvalidParameter = static_cast<win::NTSTATUS>(0xC000000Du);
  if (open == nullptr || infoClass != win::FileInternalInformation ||
      size < sizeof(win::FILE_INTERNAL_INFORMATION)) {
    return kInvalidParameter;
  }
  win::FILE_INTERNAL_INFORMATION index{};
  if (open->folder || !files_.at(open->path).unknownIndex) {
    const auto shared = sharedIndex_.find(open->path);
    index.IndexNumber = static_cast<std::int64_t>(
        shared == sharedIndex_.end() ? IndexOf(*open) : IndexOf(Open{shared->second}));
  }
  std::memcpy(info, &index, sizeof index);
  status->Status = 0;
  status->Information = sizeof index;
  return 0;
}

void FakeConsoleServices::AddAlias(const std::string& alias, const std::string& path) {
  aliases_[alias] = path;
}

std::string FakeConsoleServices::Resolve(std::string name) const {
  const auto alias = aliases_.find(name);
  return alias == aliases_.end() ? name : alias->second;
}

win::BOOL FakeConsoleServices::SetFilePointerEx(win::HANDLE file, std::int64_t distance,
                                                win::DWORD moveMethod) {
  Record("SetFilePointerEx");
  Open* open = Find(file);
  if (open == nullptr || moveMethod != win::FILE_BEGIN || distance < 0) {
    return Fail(win::ERROR_INVALID_PARAMETER);
  }
  open->position = distance;
  return win::TRUE;
}

win::BOOL FakeConsoleServices::ReadFile(win::HANDLE file, void* buffer, win::DWORD bytesToRead,
                                        win::DWORD* bytesRead) {
  Record("ReadFile");
  tick += ticksPerRead;
  *bytesRead = 0;
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (!MayRead(open->access)) return Fail(win::ERROR_ACCESS_DENIED);
  const File& entry = files_.at(open->path);
  if (Busy(entry.locked, entry.lockedUntil)) return Fail(win::ERROR_LOCK_VIOLATION);
  const std::string& bytes = entry.bytes;
  if (static_cast<std::uint64_t>(open->position) >= entry.failReadAt) {
    return Fail(entry.readError);
  }
  if (open->position < static_cast<std::int64_t>(bytes.size())) {
    const std::size_t from = static_cast<std::size_t>(open->position);
    const std::size_t count =
        std::min<std::size_t>({bytesToRead, bytes.size() - from, entry.failReadAt - from});
    std::memcpy(buffer, bytes.data() + from, count);
    *bytesRead = static_cast<win::DWORD>(count);
    open->position += static_cast<std::int64_t>(count);
  }
  return win::TRUE;
}

win::BOOL FakeConsoleServices::WriteFile(win::HANDLE file, const void* buffer,
                                         win::DWORD bytesToWrite, win::DWORD* bytesWritten) {
  Record("WriteFile");
  *bytesWritten = 0;
  if (file == StdHandle(win::STD_OUTPUT_HANDLE) || file == StdHandle(win::STD_ERROR_HANDLE)) {
    const win::DWORD which =
        file == StdHandle(win::STD_OUTPUT_HANDLE) ? win::STD_OUTPUT_HANDLE : win::STD_ERROR_HANDLE;
    pipe_[which].append(static_cast<const char*>(buffer), bytesToWrite);
    *bytesWritten = bytesToWrite;
    return win::TRUE;
  }
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  if (!MayAppend(open->access)) return Fail(win::ERROR_ACCESS_DENIED);
  File& entry = files_.at(open->path);
  if (Busy(entry.locked, entry.lockedUntil)) return Fail(win::ERROR_LOCK_VIOLATION);
  // A handle that may only append writes at the end, wherever it points.
  if (!MayOverwrite(open->access)) open->position = static_cast<std::int64_t>(entry.bytes.size());
  win::DWORD count = bytesToWrite;
  if (failWrite_) count = static_cast<win::DWORD>(std::min<std::size_t>(count, writeBytesFirst_));
  std::string& bytes = entry.bytes;
  const auto from = static_cast<std::size_t>(open->position);
  if (bytes.size() < from) bytes.resize(from, '\0');
  bytes.replace(from, std::min<std::size_t>(count, bytes.size() - from),
                static_cast<const char*>(buffer), count);
  open->position += count;
  *bytesWritten = count;
  if (failWrite_) {
    failWrite_ = false;
    return writeError_ != 0 ? Fail(writeError_) : win::TRUE;
  }
  return win::TRUE;
}

win::BOOL FakeConsoleServices::FlushFileBuffers(win::HANDLE file) {
  Record("FlushFileBuffers");
  return Find(file) != nullptr ? win::TRUE : Fail(win::ERROR_INVALID_HANDLE);
}

win::BOOL FakeConsoleServices::LockFileEx(win::HANDLE file, win::DWORD flags,
                                          std::uint64_t /*length*/) {
  Record("LockFileEx");
  lockFlags.push_back(flags);
  Open* open = Find(file);
  if (open == nullptr) return Fail(win::ERROR_INVALID_HANDLE);
  const File& entry = files_.at(open->path);
  if (!(flags & win::LOCKFILE_FAIL_IMMEDIATELY)) return Fail(win::ERROR_INVALID_PARAMETER);
  if (Busy(entry.locked, entry.lockedUntil)) return Fail(win::ERROR_LOCK_VIOLATION);
  open->locking = true;
  return win::TRUE;
}

win::BOOL FakeConsoleServices::UnlockFileEx(win::HANDLE file, std::uint64_t /*length*/) {
  Record("UnlockFileEx");
  Open* open = Find(file);
  if (open == nullptr || !open->locking) return Fail(win::ERROR_NOT_LOCKED);
  open->locking = false;
  return win::TRUE;
}

win::BOOL FakeConsoleServices::CloseHandle(win::HANDLE handle) {
  Record("CloseHandle");
  return open_.erase(handle) != 0 ? win::TRUE : Fail(win::ERROR_INVALID_HANDLE);
}

win::BOOL FakeConsoleServices::MoveFileExW(const char16_t* from, const char16_t* to,
                                           win::DWORD flags) {
  Record("MoveFileExW");
  if (moveError != 0) return Fail(moveError);
  const std::string source = Utf16ToUtf8(from), target = Utf16ToUtf8(to);
  const auto found = files_.find(source);
  if (found == files_.end()) return Fail(win::ERROR_FILE_NOT_FOUND);
  if (files_.count(target) != 0 && !(flags & win::MOVEFILE_REPLACE_EXISTING)) {
    return Fail(win::ERROR_ALREADY_EXISTS);
  }
  files_[target].bytes = found->second.bytes;
  files_.erase(source);
  return win::TRUE;
}

win::BOOL FakeConsoleServices::DeleteFileW(const char16_t* path) {
  Record("DeleteFileW");
  return files_.erase(Utf16ToUtf8(path)) != 0 ? win::TRUE : Fail(win::ERROR_FILE_NOT_FOUND);
}

win::DWORD FakeConsoleServices::GetFileAttributesW(const char16_t* path) {
  Record("GetFileAttributesW");
  const std::string name = Resolve(Plain(Utf16ToUtf8(path)));
  if (folders_.count(name) != 0) return win::FILE_ATTRIBUTE_DIRECTORY;
  if (files_.count(name) != 0) return win::FILE_ATTRIBUTE_ARCHIVE;
  lastError_ =
      folders_.count(Folder(name)) != 0 ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND;
  return win::INVALID_FILE_ATTRIBUTES;
}

win::DWORD FakeConsoleServices::GetFullPathNameW(const char16_t* path, win::DWORD size,
                                                 char16_t* buffer) {
  Record("GetFullPathNameW");
  std::string given = Utf16ToUtf8(path);
  std::replace(given.begin(), given.end(), '/', '\\');
  const bool absolute = (given.size() >= 2 && given[1] == ':') || given.rfind("\\\\", 0) == 0;
  if (!absolute) given = "C:\\Work\\" + given;
  // Each part, without "." and "..", the drive or the server and share kept.
  const bool unc = given.rfind("\\\\", 0) == 0;
  const std::size_t root = unc ? 2 : 1;
  std::vector<std::string> parts;
  std::size_t start = unc ? 2 : 0;
  for (std::size_t i = start; i <= given.size(); ++i) {
    if (i < given.size() && given[i] != '\\') continue;
    const std::string part = given.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (parts.size() > root) {
      parts.pop_back();
    }
  }
  std::string full = unc ? "\\\\" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  if (given.back() == '\\' || parts.size() == root) full += '\\';
  const std::u16string wide = Utf8ToUtf16(full);
  if (wide.size() + 1 > size) return static_cast<win::DWORD>(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = u'\0';
  return static_cast<win::DWORD>(wide.size());
}

win::HANDLE FakeConsoleServices::FindFirstFileW(const char16_t* pattern,
                                                win::WIN32_FIND_DATAW* data) {
  Record("FindFirstFileW");
  const std::string given = Plain(Utf16ToUtf8(pattern));
  const std::string folder = Folder(given);
  if (given.substr(folder.size()) != "\\*" || folders_.count(folder) == 0) {
    lastError_ = win::ERROR_PATH_NOT_FOUND;
    return win::INVALID_HANDLE_VALUE;
  }
  if (unlistable_.count(folder) != 0) {
    lastError_ = win::ERROR_ACCESS_DENIED;
    return win::INVALID_HANDLE_VALUE;
  }
  std::map<std::string, win::DWORD> inside;
  const auto add = [&](const std::string& path, win::DWORD attributes) {
    if (Folder(path) == folder) inside.emplace(path.substr(folder.size() + 1), attributes);
  };
  for (const auto& entry : files_) add(entry.first, win::FILE_ATTRIBUTE_ARCHIVE);
  for (const std::string& path : vanishing_) add(path, win::FILE_ATTRIBUTE_ARCHIVE);
  for (const std::string& path : hardLinks_) add(path, win::FILE_ATTRIBUTE_ARCHIVE);
  for (const std::string& path : folders_) add(path, win::FILE_ATTRIBUTE_DIRECTORY);
  Listing listing;
  listing.entries = {{".", win::FILE_ATTRIBUTE_DIRECTORY}, {"..", win::FILE_ATTRIBUTE_DIRECTORY}};
  listing.entries.insert(listing.entries.end(), inside.rbegin(), inside.rend());
  const auto handle = reinterpret_cast<win::HANDLE>(nextHandle_++);
  finds_[handle] = std::move(listing);
  NextEntry(handle, data);
  return handle;
}

bool FakeConsoleServices::NextEntry(win::HANDLE find, win::WIN32_FIND_DATAW* data) {
  Listing& listing = finds_.at(find);
  if (listing.next == listing.entries.size()) return false;
  const auto& [name, attributes] = listing.entries[listing.next++];
  *data = win::WIN32_FIND_DATAW{};
  data->dwFileAttributes = attributes;
  const std::u16string wide = Utf8ToUtf16(name).substr(0, win::MAX_PATH - 1);
  std::copy(wide.begin(), wide.end(), data->cFileName);
  return true;
}

win::BOOL FakeConsoleServices::FindNextFileW(win::HANDLE find, win::WIN32_FIND_DATAW* data) {
  Record("FindNextFileW");
  if (finds_.count(find) == 0) return Fail(win::ERROR_INVALID_HANDLE);
  return NextEntry(find, data) ? win::TRUE : Fail(win::ERROR_NO_MORE_FILES);
}

win::BOOL FakeConsoleServices::FindClose(win::HANDLE find) {
  Record("FindClose");
  return finds_.erase(find) != 0 ? win::TRUE : Fail(win::ERROR_INVALID_HANDLE);
}

win::BOOL FakeConsoleServices::GetComputerNameW(char16_t* buffer, win::DWORD* size) {
  Record("GetComputerNameW");
  if (computerName.size() + 1 > *size) {
    *size = static_cast<win::DWORD>(computerName.size() + 1);
    return Fail(win::ERROR_BUFFER_OVERFLOW);
  }
  std::copy(computerName.begin(), computerName.end(), buffer);
  buffer[computerName.size()] = u'\0';
  *size = static_cast<win::DWORD>(computerName.size());
  return win::TRUE;
}

void FakeConsoleServices::FailReadAt(const std::string& path, std::size_t offset,
                                     win::DWORD error) {
  File& file = files_.at(path);
  file.failReadAt = offset;
  file.readError = error;
}

void FakeConsoleServices::Sleep(win::DWORD milliseconds) {
  Record("Sleep");
  sleeps.push_back(milliseconds);
  tick += milliseconds;
}

int FakeConsoleServices::MultiByteToWideChar(win::UINT /*codePage*/, win::DWORD /*flags*/,
                                             const char* bytes, int byteCount, char16_t* wide,
                                             int wideCount) {
  Record("MultiByteToWideChar");
  std::u16string out;
  for (int i = 0; i < byteCount; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
    } else if (codePage == 932 && byte >= 0xA1 && byte <= 0xDF) {
      out += static_cast<char16_t>(0xFF61 + (byte - 0xA1));  // half-width katakana
    } else if (codePage == 932 && IsShiftJisLead(byte) && i + 1 < byteCount) {
      out += ShiftJis(byte, static_cast<unsigned char>(bytes[++i]));
    } else if (codePage == 932) {
      out += u'\u30FB';  // Windows' default character for what does not decode
    } else {
      out +=
          byte == 0x80 ? u'\u20AC' : static_cast<char16_t>(byte);  // 1252: the euro, else Latin-1
    }
  }
  if (static_cast<int>(out.size()) > wideCount) {
    lastError_ = win::ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  std::copy(out.begin(), out.end(), wide);
  return static_cast<int>(out.size());
}

win::DWORD FakeConsoleServices::FormatMessageW(win::DWORD errorCode, char16_t* buffer,
                                               win::DWORD size) {
  Record("FormatMessageW");
  std::u16string text;
  switch (errorCode) {
    case win::ERROR_ACCESS_DENIED:
      text = u"Access denied.\r\n";
      break;
    case win::ERROR_SHARING_VIOLATION:
      text = u"Sharing violation.\r\n";
      break;
    case win::ERROR_PATH_NOT_FOUND:
      text = u"Path not found.\r\n";
      break;
    case win::ERROR_DISK_FULL:
      text = u"Disk full.\r\n";
      break;
    default:
      return 0;
  }
  if (text.size() > size) return 0;
  std::copy(text.begin(), text.end(), buffer);
  return static_cast<win::DWORD>(text.size());
}

}  // namespace kestrum::testing
