// A file as the system knows it, whatever path reached it: a short name, a
// \\?\ path, a mapped drive and its share, a name in another case, or a hard
// link all lead to the same volume and id. One rule decides "the same file"
// for the whole program: FilesMet below.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/console_services.h"

namespace kestrum {

struct FileIdentity {
  std::uint64_t volume = 0;
  /// The 128-bit id (FileIdInfo), or the 64-bit index in its first 8 bytes
  /// where Windows has no FileIdInfo (`wide` false).
  std::array<std::uint8_t, 16> id{};
  bool wide = true;
};

/// Whether both name the same file. An identity of each kind is compared as
/// far as both go: NTFS gives the index as the low half of its id, and the
/// old serial number as the low half of the new.
bool SameIdentity(const FileIdentity& a, const FileIdentity& b);

/// The identity of the file open as `file`; none when the system cannot say
/// (no answer, or an id of 0 or all ones, which mean "unknown").
std::optional<FileIdentity> IdentityOf(ConsoleServices& services, win::HANDLE file);

/// The identity of what `path` (UTF-8) names now, opened for no access and
/// closed again; none when nothing is there or the system cannot say.
std::optional<FileIdentity> IdentityOfPath(ConsoleServices& services, const std::string& path);

/// The file's 64-bit index, from the file system alone; 0 when unknown.
/// The same file gives the same index by every path, so two files with
/// different indexes are different files, and only files with the same
/// index (or none) pay for the identity, which under Wine asks the volume
/// and costs several times as much.
std::uint64_t IndexOf(ConsoleServices& services, win::HANDLE file);

/// Files met so far, each with the path it was first met by.
class FilesMet {
 public:
  enum class Meeting {
    First,
    /// Met before, by `first`.
    Again,
    /// Whether it was met before cannot be told: the system gives no
    /// identity for it, or for a file met before with the same index.
    Unknown,
  };
  struct Met {
    Meeting meeting = Meeting::First;
    const std::string* first = nullptr;
  };

  /// Meets the file open as `file`, reached by `path` as the own file of
  /// the computer `computer` (empty: a shared report). The same file met as
  /// another computer's own is met First: each computer's rows in it count
  /// only in its own file, and a link that sorts first must not hide it.
  Met Meet(ConsoleServices& services, win::HANDLE file, const std::string& path,
           const std::string& computer = {});
  /// Whether the file open as `file` was met, without meeting it; Unknown
  /// counts as met (by `first`): the caller must not take it for another.
  Met Find(ConsoleServices& services, win::HANDLE file);

 private:
  struct Entry {
    std::string path;
    std::optional<FileIdentity> identity;
    bool identified = false;
    std::string computer;
  };
  // `mine` and `asked`: this file's identity, where it had to be asked;
  // `computer`: null to match whoever's file it was met as.
  Met Look(ConsoleServices& services, win::HANDLE file, std::uint64_t index,
           const std::string* computer, std::optional<FileIdentity>& mine, bool& asked);
  // By index; those without one under 0.
  std::multimap<std::uint64_t, Entry> files_;
};

}  // namespace kestrum
