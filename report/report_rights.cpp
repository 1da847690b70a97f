#include "report/report_rights.h"

#include <algorithm>
#include <cstdint>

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

// S-1-5-21-X-Y-Z-RID: an account of a domain (or of a computer's own).
bool DomainRid(const SidBytes& sid, std::uint32_t rid) {
  return Authority(sid, 5) && SubAuthorityCount(sid) == 5 && SubAuthority(sid, 0) == 21 &&
         SubAuthority(sid, 4) == rid;
}

// Groups that hold ordinary users or every computer: a right of theirs is
// anyone's.
bool BroadGroup(const SidBytes& sid) {
  if (Authority(sid, 1) && SubAuthorityCount(sid) == 1 && SubAuthority(sid, 0) == 0) {
    return true;  // Everyone
  }
  return NtSid(sid, 11) ||       // Authenticated Users
         NtSid(sid, 32, 545) ||  // Users
         NtSid(sid, 32, 546) ||  // Guests
         NtSid(sid, 7) ||        // Anonymous
         NtSid(sid, 4) ||        // Interactive
         NtSid(sid, 2) ||        // Network
         DomainRid(sid, 513) ||  // Domain Users
         DomainRid(sid, 514) ||  // Domain Guests
         DomainRid(sid, 515);    // Domain Computers
}

// Owners whose files are an administrator's doing.
bool Administrative(const SidBytes& sid) {
  return NtSid(sid, 18) ||        // SYSTEM
         NtSid(sid, 32, 544) ||   // Administrators
         DomainRid(sid, 500) ||   // Administrator
         DomainRid(sid, 512) ||   // Domain Admins
         DomainRid(sid, 519);     // Enterprise Admins
}

std::string AsciiUpper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

std::string OwnerRefusal(const FileSecurity& security, AccountNames& names,
                         const std::string& computer) {
  if (!security.error.empty()) {
    return "its maker could not be read (" + security.error + "); its rows were not counted.";
  }
  if (security.owner.empty()) {
    return "its maker is not recorded, so it is not vouched for as " + computer +
           "'s own; its rows were not counted.";
  }
  if (Administrative(security.owner)) return {};
  const AccountName& owner = names.Of(security.owner);
  if (!owner.named) {
    return "made by " + owner.name + ", an account that could not be named, so it is not " +
           "vouched for as " + computer + "'s own; its rows were not counted.";
  }
  if (owner.computer && AsciiUpper(owner.computerName) != computer) {
    return "made by " + owner.name + ", not by " + computer + "; its rows were not counted.";
  }
  return {};
}

void Add(std::vector<std::string>& accounts, std::string name) {
  if (std::find(accounts.begin(), accounts.end(), name) == accounts.end()) {
    accounts.push_back(std::move(name));
  }
}

}  // namespace

ReportTrust JudgeReport(const FileSecurity& security, AccountNames& names,
                        const std::string* computer) {
  ReportTrust trust;
  if (computer != nullptr) trust.refusal = OwnerRefusal(security, names, *computer);
  if (!security.error.empty()) {
    trust.rights.error = "its rights could not be read (" + security.error + ").";
    return trust;
  }
  if (security.noAccessList) {
    Add(trust.rights.accounts, names.Of(SidFromText("S-1-1-0")).name + " (no access list)");
    return trust;
  }
  for (const AccessEntry& entry : security.entries) {
    // Deny entries are not weighed: a warning too many is safer than one
    // too few. An entry only for what is made inside does not apply here.
    if (entry.type != win::ACCESS_ALLOWED_ACE_TYPE &&
        entry.type != win::ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      continue;
    }
    if ((entry.flags & win::INHERIT_ONLY_ACE) != 0 || (entry.mask & kChangeRights) == 0) continue;
    if (entry.sid.empty() || Administrative(entry.sid)) continue;
    if (BroadGroup(entry.sid)) {
      Add(trust.rights.accounts, names.Of(entry.sid).name);
      continue;
    }
    // A computer, its own included: it may only read and append.
    const AccountName& account = names.Of(entry.sid);
    if (account.computer) Add(trust.rights.accounts, account.name);
  }
  return trust;
}

}  // namespace kestrum
