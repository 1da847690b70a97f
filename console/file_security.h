// Who made an open file and who may do what to it, as plain values: its
// owner's SID and the entries of its access list, read once on the handle
// that is being read, and the names of accounts, looked up once a run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/console_services.h"

namespace kestrum {

/// A SID as its bytes (revision, count, authority, sub-authorities).
using SidBytes = std::string;

struct AccessEntry {
  SidBytes sid;
  win::BYTE type = 0;
  win::BYTE flags = 0;
  win::DWORD mask = 0;
};

struct FileSecurity {
  /// Empty when read; else why not ("5: Access is denied.", or how the
  /// descriptor or its access list is malformed).
  std::string error;
  /// Empty when the system gave none.
  SidBytes owner;
  /// The file has no access list at all: everyone may do anything.
  bool noAccessList = false;
  std::vector<AccessEntry> entries;
};

/// The owner and access list of `file` (a file or a folder), opened with
/// READ_CONTROL.
FileSecurity ReadFileSecurity(ConsoleServices& services, win::HANDLE file);
/// The same from a self-relative security descriptor of `size` bytes; an
/// error where it or its access list is malformed (an entry count that runs
/// past the list, an entry that runs past it, an allowing entry without a
/// SID), never fewer entries in silence. Nothing is read past `size`.
FileSecurity ParseSecurityDescriptor(const unsigned char* bytes, std::size_t size);

/// The SID at `sid`, copied as far as its own count of sub-authorities says,
/// at most `room` bytes; empty when that is not a SID.
SidBytes CopySid(const unsigned char* sid, std::size_t room);

/// How many sub-authorities `sid` has, and the i-th of them (i below that).
std::size_t SubAuthorityCount(const SidBytes& sid);
std::uint32_t SubAuthority(const SidBytes& sid, std::size_t i);
/// The identifier authority: 1 for S-1-1-..., 5 for S-1-5-...
std::uint64_t IdentifierAuthority(const SidBytes& sid);

/// "S-1-5-21-1-2-3-1001".
std::string SidText(const SidBytes& sid);
/// The SID that SidText wrote (tests and tables); empty when malformed.
SidBytes SidFromText(const std::string& text);

struct AccountName {
  /// "CORP\PC-12$", "NT AUTHORITY\SYSTEM", or "Everyone" without a domain;
  /// the SID's text when the system could not name it.
  std::string name;
  bool named = false;
  /// A computer account: named NAME$, or said to be a computer.
  bool computer = false;
  /// Of a computer account: NAME without its domain and its $.
  std::string computerName;
};

/// Names accounts through the system, each SID once a server: a folder of
/// thousands of files is made by the same few accounts.
class AccountNames {
 public:
  explicit AccountNames(ConsoleServices& services) : services_(services) {}
  /// As the file server `server` names it (empty: this computer), else as
  /// this computer does: only the server knows its own local groups.
  const AccountName& Of(const SidBytes& sid, const std::u16string& server = {});

 private:
  bool Lookup(const SidBytes& sid, const char16_t* server, AccountName& account);
  ConsoleServices& services_;
  std::map<std::pair<std::u16string, SidBytes>, AccountName> known_;
};

/// The server of a path made absolute: "fs1" of \\fs1\share\x or
/// \\?\UNC\fs1\share\x; empty for a drive's path.
std::u16string FileServerOf(const std::string& fullPath);

}  // namespace kestrum
