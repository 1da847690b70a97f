#include "console/file_security.h"

#include <algorithm>
#include <cstdint>

#include "console/system_text.h"
#include "platform/text_encoding.h"

namespace kestrum {

namespace {

constexpr std::size_t kSidHeader = 8;
constexpr std::size_t kMaxSubAuthorities = 15;
constexpr std::size_t kAclHeader = 8;
constexpr std::size_t kAceHeader = 8;  // type, flags, size, mask

std::uint16_t Word(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::uint32_t DoubleWord(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool Allowing(win::BYTE type) {
  return type == win::ACCESS_ALLOWED_ACE_TYPE || type == win::ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
         type == win::ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
         type == win::ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
}

// Kinds that grant nothing: denying (1, 6, 10, 12), auditing and alarms
// (2, 3, 7, 8, 13 to 16), and labels, attributes, policies, trust labels
// and filters (0x11 to 0x15). Any other kind (4, a compound entry, or one
// newer than this program) may grant what is not read, so it is an error.
bool GrantsNothing(win::BYTE type) {
  return type == 1 || type == 2 || type == 3 || (type >= 6 && type <= 8) || type == 10 ||
         (type >= 12 && type <= 16) || (type >= 0x11 && type <= 0x15);
}

// Where an entry's SID begins: after the mask, and in an object entry after
// its flags and the object types they say are there.
std::size_t SidStart(win::BYTE type, const unsigned char* ace, std::size_t aceSize) {
  if (type != win::ACCESS_ALLOWED_OBJECT_ACE_TYPE &&
      type != win::ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE) {
    return kAceHeader;
  }
  if (aceSize < kAceHeader + 4) return aceSize;
  const std::uint32_t flags = DoubleWord(ace + kAceHeader);
  return kAceHeader + 4 + ((flags & 1) ? 16 : 0) + ((flags & 2) ? 16 : 0);
}

// The entries of an access list as the system lays it out, never read past
// the size its header gives nor past `room`; an error where the list says
// more than it holds: a list cut short must not pass for a shorter one.
std::string ReadEntries(const unsigned char* acl, std::size_t room,
                        std::vector<AccessEntry>& entries) {
  if (room < kAclHeader) return "its access list lies outside its security descriptor";
  const std::size_t size = Word(acl + 2);
  const std::size_t count = Word(acl + 4);
  if ((acl[0] != 2 && acl[0] != 4) || size < kAclHeader || size > room) {
    return "its access list is malformed";
  }
  std::size_t at = kAclHeader;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kAceHeader > size) return "its access list holds fewer entries than it counts";
    const unsigned char* ace = acl + at;
    const std::size_t aceSize = Word(ace + 2);
    if (aceSize < kAceHeader || at + aceSize > size) {
      return "an entry of its access list runs past the list";
    }
    AccessEntry entry;
    entry.type = ace[0];
    entry.flags = ace[1];
    entry.mask = DoubleWord(ace + 4);
    if (Allowing(entry.type)) {
      const std::size_t sid = SidStart(entry.type, ace, aceSize);
      if (sid < aceSize) entry.sid = CopySid(ace + sid, aceSize - sid);
      if (entry.sid.empty()) return "an entry of its access list allows access to no readable SID";
    } else if (!GrantsNothing(entry.type)) {
      return "its access list holds an entry of a kind this program does not read (type " +
             std::to_string(entry.type) + ")";
    }
    entries.push_back(std::move(entry));
    at += aceSize;
  }
  return {};
}

}  // namespace

std::size_t SubAuthorityCount(const SidBytes& sid) {
  return sid.size() < kSidHeader ? 0 : (sid.size() - kSidHeader) / 4;
}

std::uint32_t SubAuthority(const SidBytes& sid, std::size_t i) {
  return DoubleWord(reinterpret_cast<const unsigned char*>(sid.data()) + kSidHeader + 4 * i);
}

std::uint64_t IdentifierAuthority(const SidBytes& sid) {
  std::uint64_t authority = 0;
  for (std::size_t i = 2; i < kSidHeader && i < sid.size(); ++i) {
    authority = authority << 8 | static_cast<unsigned char>(sid[i]);
  }
  return authority;
}

SidBytes CopySid(const unsigned char* sid, std::size_t room) {
  if (room < kSidHeader || sid[0] != 1 || sid[1] > kMaxSubAuthorities) return {};
  const std::size_t size = kSidHeader + 4u * sid[1];
  if (size > room) return {};
  return SidBytes(reinterpret_cast<const char*>(sid), size);
}

FileSecurity ReadFileSecurity(ConsoleServices& services, win::HANDLE file) {
  FileSecurity security;
  const win::DWORD asked = win::OWNER_SECURITY_INFORMATION | win::DACL_SECURITY_INFORMATION;
  // A file's descriptor is a few hundred bytes: one call, seldom two.
  std::vector<unsigned char> buffer(4096);
  win::DWORD needed = 0;
  bool read = services.GetKernelObjectSecurity(file, asked, buffer.data(),
                                               static_cast<win::DWORD>(buffer.size()), &needed);
  if (!read && services.GetLastError() == win::ERROR_INSUFFICIENT_BUFFER &&
      needed > buffer.size() && needed <= (1u << 20)) {
    buffer.resize(needed);
    read = services.GetKernelObjectSecurity(file, asked, buffer.data(),
                                            static_cast<win::DWORD>(buffer.size()), &needed);
  }
  if (!read) {
    security.error = ErrorText(SystemErrorInfo(services, services.GetLastError()));
    return security;
  }
  const std::size_t size =
      std::min<std::size_t>(needed != 0 ? needed : buffer.size(), buffer.size());
  return ParseSecurityDescriptor(buffer.data(), size);
}

FileSecurity ParseSecurityDescriptor(const unsigned char* bytes, std::size_t size) {
  FileSecurity security;
  // Revision, padding, control, then the offsets of owner, group, SACL, DACL.
  constexpr std::size_t kHeader = 20;
  if (size < kHeader || bytes[0] != 1 || !(Word(bytes + 2) & win::SE_SELF_RELATIVE)) {
    security.error = "its security descriptor is not in the form expected";
    return security;
  }
  const std::size_t owner = DoubleWord(bytes + 4), dacl = DoubleWord(bytes + 16);
  if (owner != 0) {
    if (owner < size) security.owner = CopySid(bytes + owner, size - owner);
    if (security.owner.empty()) {
      security.error = "its owner is not a SID within its security descriptor";
      return security;
    }
  }
  // No list, or a null one: everyone may do anything.
  if (!(Word(bytes + 2) & win::SE_DACL_PRESENT) || dacl == 0) {
    security.noAccessList = true;
  } else if (dacl < size) {
    security.error = ReadEntries(bytes + dacl, size - dacl, security.entries);
  } else {
    security.error = "its access list lies outside its security descriptor";
  }
  if (!security.error.empty()) security.entries.clear();
  return security;
}

std::string SidText(const SidBytes& sid) {
  if (sid.size() < kSidHeader) return "S-?";
  std::string text = "S-" + std::to_string(static_cast<unsigned char>(sid[0])) + "-" +
                     std::to_string(IdentifierAuthority(sid));
  for (std::size_t i = 0; i < SubAuthorityCount(sid); ++i) {
    text += "-" + std::to_string(SubAuthority(sid, i));
  }
  return text;
}

SidBytes SidFromText(const std::string& text) {
  std::vector<std::uint64_t> parts;
  if (text.compare(0, 2, "S-") != 0) return {};
  std::size_t at = 2;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('-', at), text.size());
    if (end == at) return {};
    std::uint64_t value = 0;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9' || value > 0xFFFFFFFFull) return {};
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (value > 0xFFFFFFFFull) return {};
    parts.push_back(value);
    at = end + 1;
  }
  if (parts.size() < 2 || parts.size() > 2 + kMaxSubAuthorities || parts[0] != 1) return {};
  SidBytes sid;
  sid += static_cast<char>(parts[0]);
  sid += static_cast<char>(parts.size() - 2);
  for (int shift = 40; shift >= 0; shift -= 8) sid += static_cast<char>(parts[1] >> shift & 0xFF);
  for (std::size_t i = 2; i < parts.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) sid += static_cast<char>(parts[i] >> shift & 0xFF);
  }
  return sid;
}

bool AccountNames::Lookup(const SidBytes& sid, const char16_t* server, AccountName& account) {
  char16_t name[256], domain[256];
  win::DWORD nameSize = 256, domainSize = 256, use = 0;
  if (!services_.LookupAccountSidW(server, sid.data(), name, &nameSize, domain, &domainSize,
                                   &use)) {
    return false;
  }
  const std::u16string_view nameText(name, std::min<win::DWORD>(nameSize, 255));
  const std::u16string_view domainText(domain, std::min<win::DWORD>(domainSize, 255));
  const std::string plain = Utf16ToUtf8(nameText);
  if (plain.empty()) return false;
  account.named = true;
  account.name = domainText.empty() ? plain : Utf16ToUtf8(domainText) + "\\" + plain;
  // A computer account's name ends in $; some systems also say what it is.
  if (plain.size() > 1 && plain.back() == '$') {
    account.computer = true;
    account.computerName = plain.substr(0, plain.size() - 1);
  } else if (use == win::SidTypeComputer) {
    account.computer = true;
    account.computerName = plain;
  }
  return true;
}

const AccountName& AccountNames::Of(const SidBytes& sid, const std::u16string& server) {
  const auto key = std::make_pair(server, sid);
  const auto found = known_.find(key);
  if (found != known_.end()) return found->second;
  AccountName& account = known_[key];
  account.name = SidText(sid);
  if (sid.empty()) return account;
  if (!server.empty() && Lookup(sid, server.c_str(), account)) return account;
  Lookup(sid, nullptr, account);
  return account;
}

std::u16string FileServerOf(const std::string& fullPath) {
  std::string_view rest = fullPath;
  const auto starts = [&](std::string_view prefix) {
    if (rest.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char ch = rest[i];
      if (ch == '/') ch = '\\';
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (ch != prefix[i]) return false;
    }
    rest.remove_prefix(prefix.size());
    return true;
  };
  if (!starts("\\\\?\\UNC\\") && !(starts("\\\\") && !starts("?\\") && !starts(".\\"))) {
    return {};
  }
  const std::size_t end = rest.find_first_of("\\/");
  return Utf8ToUtf16(rest.substr(0, end));
}

}  // namespace kestrum
