// A file as the system knows it, whatever path reached it: a short name, a
// \\?\ path, a mapped drive and its share, or a name in another case all
// lead to the same volume and index.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/console_services.h"

namespace kestrum {

struct FileIdentity {
  std::uint32_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator<(const FileIdentity& a, const FileIdentity& b) {
    return std::tie(a.volume, a.index) < std::tie(b.volume, b.index);
  }
};

/// Whether both are known and the same file.
inline bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  return a.has_value() && b.has_value() && !(*a < *b) && !(*b < *a);
}

/// The identity of the file open as `file`; none when the system cannot say.
std::optional<FileIdentity> IdentityOf(ConsoleServices& services, win::HANDLE file);

/// The identity of what `path` (UTF-8) names now, opened for no access and
/// closed again; none when nothing is there or the system cannot say.
std::optional<FileIdentity> IdentityOfPath(ConsoleServices& services, const std::string& path);

/// Files met so far, each with the path it was first met by.
class FilesMet {
 public:
  /// False when `identity` was met before.
  bool Add(const FileIdentity& identity, const std::string& path) {
    return files_.emplace(identity, path).second;
  }
  /// The path `identity` was first met by; null if never.
  const std::string* Find(const FileIdentity& identity) const {
    const auto found = files_.find(identity);
    return found == files_.end() ? nullptr : &found->second;
  }

 private:
  std::map<FileIdentity, std::string> files_;
};

}  // namespace kestrum
