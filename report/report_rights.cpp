#include "report/report_rights.h"

#include <algorithm>
#include <cstdint>

#include "console/computer_names.h"

namespace kestrum {

namespace {

bool Authority(const SidBytes& sid, std::uint64_t authority) {
  return !sid.empty() && IdentifierAuthority(sid) == authority;
}

// S-1-5-A or S-1-5-A-B.
bool NtSid(const SidBytes& sid, std::uint32_t first, std::int64_t second = -1) {
  const std::size_t count = second < 0 ? 1 : 2;
  return Authority(sid, 5) && SubAuthorityCount(sid) == count && SubAuthority(sid, 0) == first &&
         (second < 0 || SubAuthority(sid, 1) == static_cast<std::uint32_t>(second));
}

// S-1-5-21-X-Y-Z-RID: an account or group of a domain, or of a computer's own.
bool OfADomain(const SidBytes& sid) {
  return Authority(sid, 5) && SubAuthorityCount(sid) == 5 && SubAuthority(sid, 0) == 21;
}
bool DomainRid(const SidBytes& sid, std::uint32_t rid) {
  return OfADomain(sid) && SubAuthority(sid, 4) == rid;
}

// The administrators of the server: whatever they make or may change is
// theirs to vouch for.
bool Administrative(const SidBytes& sid) {
  return NtSid(sid, 18) ||       // SYSTEM
         NtSid(sid, 32, 544) ||  // Administrators
         DomainRid(sid, 500) ||  // Administrator
         DomainRid(sid, 512) ||  // Domain Admins
         DomainRid(sid, 519);    // Enterprise Admins
}

// CREATOR OWNER and its kin only stand for someone in what a folder passes
// on; on the object itself they match no one.
bool Template(const SidBytes& sid) {
  return Authority(sid, 3) && SubAuthorityCount(sid) == 1 && SubAuthority(sid, 0) != 4;
}

bool OwnerRights(const SidBytes& sid) {
  return Authority(sid, 3) && SubAuthorityCount(sid) == 1 && SubAuthority(sid, 0) == 4;
}

// A named user or group of a domain or of the server, chosen by whoever set
// the rights: theirs to trust. Everything else is named: computers, every
// well-known SID (Everyone, This Organization, the authentication groups,
// BUILTIN groups, service identities...), a domain's own groups below RID
// 1000 (Domain Users and Computers, Domain Controllers, Guests and their
// kin hold ordinary users or computers), and any SID no lookup names.
bool Trusted(const SidBytes& sid, const AccountName& account) {
  return account.named && !account.computer && OfADomain(sid) && SubAuthority(sid, 4) >= 1000;
}

// Its own computer's account: its name whole, not its first label, since
// anyone who may add a computer account chooses its name ("PC-12.X$").
bool OwnComputer(const AccountName& account, const std::string* computer) {
  return computer != nullptr && account.computer && IsComputerName(account.computerName) &&
         AsciiUpper(account.computerName) == *computer;
}

void Add(std::vector<std::string>& accounts, std::string name) {
  if (std::find(accounts.begin(), accounts.end(), name) == accounts.end()) {
    accounts.push_back(std::move(name));
  }
}

std::string OwnerRefusal(const FileSecurity& security, AccountNames& names,
                         const Guarded& guarded) {
  const std::string& computer = *guarded.computer;
  if (!security.error.empty()) {
    return "its maker could not be read (" + security.error + "); its rows were not counted.";
  }
  if (security.owner.empty()) {
    return "its maker is not recorded, so it is not vouched for as " + computer +
           "'s own; its rows were not counted.";
  }
  if (Administrative(security.owner)) return {};
  const AccountName& owner = names.Of(security.owner, guarded.server);
  if (!owner.named) {
    return "made by " + owner.name + ", an account that could not be named, so it is not " +
           "vouched for as " + computer + "'s own; its rows were not counted.";
  }
  if (owner.computer) {
    if (OwnComputer(owner, guarded.computer)) return {};
    return "made by " + owner.name + ", not by " + computer + "; its rows were not counted.";
  }
  if (!Trusted(security.owner, owner)) {
    return "made by " + owner.name + ", which stands for many accounts, so it is not " +
           "vouched for as " + computer + "'s own; its rows were not counted.";
  }
  return {};
}

// What of `mask` changes the thing guarded, for `account`.
bool Changes(win::DWORD mask, const AccountName& account, const Guarded& guarded) {
  if (guarded.folder) {
    return (mask & (kFolderChangeRights | (guarded.pattern ? kFolderAddRights : 0))) != 0;
  }
  win::DWORD change = kChangeRights;
  // In a computer's own file, appending is its computer's alone; in an
  // agent's export, nobody's.
  if (guarded.appendChanges ||
      (guarded.computer != nullptr && !OwnComputer(account, guarded.computer))) {
    change |= win::FILE_APPEND_DATA;
  }
  return (mask & change) != 0;
}

}  // namespace

ReportTrust JudgeReport(const FileSecurity& security, AccountNames& names, const Guarded& guarded) {
  ReportTrust trust;
  if (guarded.computer != nullptr) trust.refusal = OwnerRefusal(security, names, guarded);
  if (!security.error.empty()) {
    trust.rights.error = "its rights could not be read (" + security.error + ").";
    return trust;
  }
  if (security.noAccessList) {
    Add(trust.rights.accounts,
        names.Of(SidFromText("S-1-1-0"), guarded.server).name + " (no access list)");
    return trust;
  }
  if (security.owner.empty()) {
    trust.rights.error = "its owner is not recorded, so who may change its rights is not known.";
    return trust;
  }
  // Named users and groups are trusted as the choice of whoever set the
  // rights; where the owner is a computer (or any account not trusted), it
  // set them, and may have named an accomplice.
  const bool ownerTrusted = Administrative(security.owner) ||
                            Trusted(security.owner, names.Of(security.owner, guarded.server));
  // The owner may always read and change the rights, and so grant itself
  // anything, unless OWNER RIGHTS entries say what it may do instead. Only a
  // plain entry is sure to count as one: an object or a conditional entry
  // adds its rights, and takes none away.
  win::DWORD ownerMask = win::WRITE_DAC | win::READ_CONTROL;
  win::DWORD ownerAdded = 0;
  bool ownerRightsSaid = false;
  for (const AccessEntry& entry : security.entries) {
    // Deny entries are not weighed: a warning too many is safer than one
    // too few. An entry only for what is made inside does not apply here.
    if (entry.sid.empty() || (entry.flags & win::INHERIT_ONLY_ACE) != 0) continue;
    if (OwnerRights(entry.sid)) {
      if (entry.type == win::ACCESS_ALLOWED_ACE_TYPE) {
        ownerMask = (ownerRightsSaid ? ownerMask : 0) | entry.mask;
        ownerRightsSaid = true;
      } else {
        ownerAdded |= entry.mask;
      }
      continue;
    }
    if (Template(entry.sid) || Administrative(entry.sid)) continue;
    const AccountName& account = names.Of(entry.sid, guarded.server);
    if (!(ownerTrusted && Trusted(entry.sid, account)) && Changes(entry.mask, account, guarded)) {
      Add(trust.rights.accounts, account.name);
    }
  }
  ownerMask |= ownerAdded;
  if (!Administrative(security.owner)) {
    const AccountName& owner = names.Of(security.owner, guarded.server);
    if (!Trusted(security.owner, owner) && Changes(ownerMask, owner, guarded)) {
      Add(trust.rights.accounts, owner.name + " (owner)");
    }
  }
  return trust;
}

}  // namespace kestrum
