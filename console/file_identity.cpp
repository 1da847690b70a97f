#include "console/file_identity.h"

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"

namespace kestrum {

namespace {

bool Unknown(const std::uint8_t* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; }) ||
         std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (a.wide == b.wide) return a.volume == b.volume && a.id == b.id;
  return static_cast<std::uint32_t>(a.volume) == static_cast<std::uint32_t>(b.volume) &&
         std::equal(a.id.begin(), a.id.begin() + 8, b.id.begin()) &&
         std::all_of(a.id.begin() + 8, a.id.end(), [](std::uint8_t x) { return x == 0; }) &&
         std::all_of(b.id.begin() + 8, b.id.end(), [](std::uint8_t x) { return x == 0; });
}

std::optional<FileIdentity> IdentityOf(ConsoleServices& services, win::HANDLE file) {
  FileIdentity identity;
  win::FILE_ID_INFO wide{};
  if (services.GetFileInformationByHandleEx(file, win::FileIdInfo, &wide, sizeof wide)) {
    if (Unknown(wide.FileId, sizeof wide.FileId)) return std::nullopt;
    identity.volume = wide.VolumeSerialNumber;
    std::memcpy(identity.id.data(), wide.FileId, sizeof wide.FileId);
    return identity;
  }
  // Before Windows 8, or a file system that cannot say: the 64-bit index.
  win::BY_HANDLE_FILE_INFORMATION info{};
  if (!services.GetFileInformationByHandle(file, &info)) return std::nullopt;
  const std::uint64_t index =
      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  if (index == 0 || index == ~std::uint64_t{0}) return std::nullopt;
  identity.volume = info.dwVolumeSerialNumber;
  identity.wide = false;
  for (int i = 0; i < 8; ++i) identity.id[i] = static_cast<std::uint8_t>(index >> (8 * i));
  return identity;
}

std::optional<FileIdentity> IdentityOfPath(ConsoleServices& services, const std::string& path) {
  // No access asked: a file in use by others, or one this account may not
  // read, still says who it is. Backup semantics let a folder open too.
  const ConsoleHandle file(
      services,
      services.CreateFileW(Utf8ToUtf16(path).c_str(), 0,
                           win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                           win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS));
  if (!file) return std::nullopt;
  return IdentityOf(services, file.Get());
}

std::uint64_t IndexOf(ConsoleServices& services, win::HANDLE file) {
  win::IO_STATUS_BLOCK status{};
  win::FILE_INTERNAL_INFORMATION info{};
  if (services.NtQueryInformationFile(file, &status, &info, sizeof info,
                                      win::FileInternalInformation) < 0) {
    return 0;
  }
  const auto index = static_cast<std::uint64_t>(info.IndexNumber);
  return index == ~std::uint64_t{0} ? 0 : index;
}

FilesMet::Met FilesMet::Look(ConsoleServices& services, win::HANDLE file, std::uint64_t index,
                             const std::string* computer, std::optional<FileIdentity>& mine,
                             bool& asked) {
  const auto [begin, end] = files_.equal_range(index);
  if (begin == end && index != 0) return {};
  // The same index (or none): only the identities can tell.
  mine = IdentityOf(services, file);
  asked = true;
  Met met;
  for (auto at = begin; at != end; ++at) {
    Entry& entry = at->second;
    if (!entry.identified) {
      // Its handle is closed: asked again by its path, which still names it
      // unless someone who may change the folder moved it meanwhile.
      entry.identity = IdentityOfPath(services, entry.path);
      entry.identified = true;
    }
    const bool sameRole = computer == nullptr || computer->empty() || entry.computer.empty() ||
                          entry.computer == *computer;
    if (mine && entry.identity) {
      if (SameIdentity(*mine, *entry.identity) && sameRole) return {Meeting::Again, &entry.path};
    } else if (met.meeting == Meeting::First && index != 0) {
      met = {Meeting::Unknown, &entry.path};
    }
  }
  if (!mine) met.meeting = Meeting::Unknown;
  return met;
}

FilesMet::Met FilesMet::Meet(ConsoleServices& services, win::HANDLE file, const std::string& path,
                             const std::string& computer) {
  const std::uint64_t index = IndexOf(services, file);
  std::optional<FileIdentity> mine;
  bool asked = false;
  const Met met = Look(services, file, index, &computer, mine, asked);
  if (met.meeting != Meeting::Again) files_.emplace(index, Entry{path, mine, asked, computer});
  return met;
}

FilesMet::Met FilesMet::Find(ConsoleServices& services, win::HANDLE file) {
  std::optional<FileIdentity> mine;
  bool asked = false;
  return Look(services, file, IndexOf(services, file), nullptr, mine, asked);
}

}  // namespace kestrum
