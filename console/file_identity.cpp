#include "console/file_identity.h"

#include "platform/text_encoding.h"

namespace kestrum {

std::optional<FileIdentity> IdentityOf(ConsoleServices& services, win::HANDLE file) {
  win::BY_HANDLE_FILE_INFORMATION info{};
  if (!services.GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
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

}  // namespace kestrum
