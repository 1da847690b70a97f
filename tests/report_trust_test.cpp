// Who made each report and who may change it, as the summary judges them:
// a computer's own file made by another computer or by a group is not
// counted, and its cd-release rows are listed apart; a report or a folder
// of reports that anyone but an administrator of the server or a named user
// or group may overwrite, delete or take over (its owner included) is
// counted but named, and leaves the fleet's answer unproven.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "console/file_security.h"
#include "report/report_format.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::report_trust_test {
namespace {

using Entries = std::vector<FakeConsoleServices::AccessGrant>;

const std::string kHead = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";
constexpr char kOwnFile[] = "C:\\Reports\\PC-07.csv";
constexpr char kShared[] = "C:\\Sites\\north.csv";

constexpr win::DWORD kFull = 0x1F01FF;
// Read, append, read attributes, synchronize: what a computer may do to
// its own file.
constexpr win::DWORD kReadAppend = 0x100085;
const char kComputer07[] = "S-1-5-21-1-2-3-1107";
const char kComputer12[] = "S-1-5-21-1-2-3-1112";
const char kOwnerRights[] = "S-1-3-4";

std::string Row(const std::string& computer, const std::string& answer,
                const std::string& time = "2026-12-10T08:00:00Z") {
  return computer + "," + time + ",1.6.0," + answer + ",,E,L,,\r\n";
}

// The rights a sound folder gives a computer's own file: the computer reads
// and appends, and as its owner may do no more (OWNER RIGHTS).
Entries Sound(const char* computerSid = kComputer07) {
  return {{"S-1-5-18", kFull},
          {"S-1-5-32-544", kFull},
          {computerSid, kReadAppend},
          {kOwnerRights, kReadAppend, 0x10}};
}

Entries With(Entries entries, FakeConsoleServices::AccessGrant extra) {
  entries.push_back(std::move(extra));
  return entries;
}

Entries Without(Entries entries, const std::string& sid) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const FakeConsoleServices::AccessGrant& entry) {
                                 return entry.sid == sid;
                               }),
                entries.end());
  return entries;
}

class ReportTrustTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;

  void Accounts() {
    console.AddAccount("S-1-5-21-1-2-3-1108", "CORP", "PC-08$");
    console.AddAccount("S-1-5-21-1-2-3-1170", "CORP", "PC-70$");
    console.AddAccount("S-1-5-21-1-2-3-1171", "CORP", "PC-07.X$");
    console.AddAccount("S-1-5-21-1-2-3-1300", "CORP", "CD Check Readers", 2);
    console.AddAccount("S-1-5-15", "NT AUTHORITY", "This Organization", 5);
    console.AddAccount("S-1-5-64-10", "NT AUTHORITY", "NTLM Authentication", 5);
    console.AddAccount("S-1-5-64-14", "NT AUTHORITY", "SChannel Authentication", 5);
    console.AddAccount("S-1-5-64-21", "NT AUTHORITY", "Digest Authentication", 5);
    console.AddAccount("S-1-18-1", "", "Authentication authority asserted identity", 5);
    console.AddAccount("S-1-5-1000", "NT AUTHORITY", "Other Organization", 5);
    console.AddAccount(kOwnerRights, "", "OWNER RIGHTS", 5);
  }
  // PC-07's own file (`answer`) beside PC-08's (clear, sound), and a list
  // that expects both.
  void SeedFolder(const std::string& owner, const Entries& entries,
                  const std::string& answer = "other-release") {
    Accounts();
    console.AddFolder("C:\\Reports");
    console.AddFile(kOwnFile, kHead + Row("PC-07", answer));
    console.SetSecurity(kOwnFile, owner, entries);
    console.AddFile("C:\\Reports\\PC-08.csv", kHead + Row("PC-08", "other-release"));
    console.SetSecurity("C:\\Reports\\PC-08.csv", "S-1-5-21-1-2-3-1108",
                        Sound("S-1-5-21-1-2-3-1108"));
    console.AddFile("C:\\list.txt", "PC-07\r\nPC-08\r\n");
  }
  int Run(const std::vector<std::string>& args) { return RunCli(console, args); }
  std::string Out() const { return console.PipeBytes(win::STD_OUTPUT_HANDLE); }
  // The JSON from the files' keys to the days: exactly what was not counted
  // and what was named.
  std::string FileKeys() const {
    const std::string out = Out();
    const std::size_t from = out.find("\"unreadableFiles\":");
    const std::size_t to = out.find(",\"days\":");
    return from == std::string::npos || to == std::string::npos ? out : out.substr(from, to - from);
  }
};

// The JSON of one rights entry.
std::string Named(const std::string& path, const std::string& accounts) {
  return "{\"path\":\"" + path + "\",\"accounts\":[" + accounts + "],\"error\":null}";
}

TEST_F(ReportTrustTest, AComputersOwnFileCountsOnlyWhenItsMakerCanSpeakForIt) {
  // PC-07's row says cd-release: counted, it is impacted (1); refused, it is
  // listed apart, never lost, and the summary is not complete (2).
  const std::string ownFile = "C:\\\\Reports\\\\PC-07.csv";
  struct Case {
    const char* name;
    std::string owner;
    Entries entries;
    int status;
    std::string keys;  // from unreadableFiles to cdReleaseNotCounted
  };
  const auto counted = [](const std::string& rights = "") {
    return "\"unreadableFiles\":[],\"rights\":[" + rights + "],\"cdReleaseNotCounted\":[]";
  };
  const auto refused = [&](const std::string& reason) {
    return "\"unreadableFiles\":[{\"path\":\"" + ownFile + "\",\"reason\":\"" + reason +
           "\"}],\"rights\":[],\"cdReleaseNotCounted\":[{\"computer\":\"PC-07\",\"since\":\"" +
           "2026-12-10T08:00:00Z\",\"time\":\"2026-12-10T08:00:00Z\",\"file\":\"" + ownFile +
           "\",\"reason\":\"" + reason + "\"}]";
  };
  const Case cases[] = {
      {"its own computer, held to read and append by OWNER RIGHTS", kComputer07, Sound(), 1,
       counted()},
      // As owner it may change the file's rights, and so anything.
      {"its own computer without OWNER RIGHTS", kComputer07, Without(Sound(), kOwnerRights), 1,
       counted(Named(ownFile, "\"CORP\\\\PC-07$ (owner)\""))},
      {"its own computer, OWNER RIGHTS letting it write", kComputer07,
       With(Without(Sound(), kOwnerRights), {kOwnerRights, kFull}), 1,
       counted(Named(ownFile, "\"CORP\\\\PC-07$ (owner)\""))},
      // Only a plain OWNER RIGHTS entry surely takes the owner's rights away.
      {"its own computer, OWNER RIGHTS as an object entry", kComputer07,
       With(Without(Sound(), kOwnerRights),
            {kOwnerRights, kReadAppend, 0, win::ACCESS_ALLOWED_OBJECT_ACE_TYPE}),
       1, counted(Named(ownFile, "\"CORP\\\\PC-07$ (owner)\""))},
      // The computer chose its accomplice: a named user it lets write.
      {"its own computer, a named user it lets write", kComputer07,
       With(Sound(), {"S-1-5-21-1-2-3-1001", kFull}), 1,
       counted(Named(ownFile, "\"CORP\\\\admin\""))},
      {"an administrator, a named group it lets write", "S-1-5-21-1-2-3-1001",
       With(Sound(), {"S-1-5-21-1-2-3-1300", kFull}), 1, counted()},
      // A list that may grant what is not read is not read as fewer entries.
      {"a compound entry in its list", kComputer07, With(Sound(), {"S-1-5-18", kFull, 0, 4}), 2,
       refused("its maker could not be read (its access list holds an entry of a kind this "
               "program does not read (type 4)); its rows were not counted.")},
      {"a named administrator", "S-1-5-21-1-2-3-1001", Sound(), 1, counted()},
      // A computer that administers the file server makes files that the
      // server's Administrators own: they count under any name.
      {"the file server's Administrators", "S-1-5-32-544", Sound(), 1, counted()},
      {"SYSTEM", "S-1-5-18", Sound(), 1, counted()},
      {"a domain administrator no lookup names", "S-1-5-21-9-9-9-500", Sound(), 1, counted()},
      {"Domain Computers, a group", "S-1-5-21-1-2-3-515", Sound(), 2,
       refused("made by CORP\\\\Domain Computers, which stands for many accounts, so it is not "
               "vouched for as PC-07's own; its rows were not counted.")},
      {"Everyone", "S-1-1-0", Sound(), 2,
       refused("made by Everyone, which stands for many accounts, so it is not vouched for as "
               "PC-07's own; its rows were not counted.")},
      {"another computer", kComputer12, Sound(), 2,
       refused("made by CORP\\\\PC-12$, not by PC-07; its rows were not counted.")},
      {"the computer renamed, its account now PC-70$", "S-1-5-21-1-2-3-1170", Sound(), 2,
       refused("made by CORP\\\\PC-70$, not by PC-07; its rows were not counted.")},
      // Whoever may add a computer account chooses its name.
      {"an account named PC-07.X$", "S-1-5-21-1-2-3-1171", Sound(), 2,
       refused("made by CORP\\\\PC-07.X$, not by PC-07; its rows were not counted.")},
      {"an account that cannot be named (rejoined, archived)", "S-1-5-21-1-2-3-9999", Sound(), 2,
       refused("made by S-1-5-21-1-2-3-9999, an account that could not be named, so it is not "
               "vouched for as PC-07's own; its rows were not counted.")},
      {"no owner recorded", "", Sound(), 2,
       refused("its maker is not recorded, so it is not vouched for as PC-07's own; its rows "
               "were not counted.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    SeedFolder(c.owner, c.entries, "cd-release");
    EXPECT_EQ(Run({"--summary", "C:\\Reports", "--expect", "C:\\list.txt", "--json"}), c.status)
        << Out();
    EXPECT_EQ(FileKeys(), c.keys);
    EXPECT_EQ(console.OpenHandleCount(), 0);
  }
}

TEST_F(ReportTrustTest, EveryoneButAdministratorsAndNamedAccountsWhoMayChangeAReportIsNamed) {
  struct Case {
    const char* name;
    Entries entries;
    std::string accounts;  // the JSON array's items; empty: no warning
  };
  const Case cases[] = {
      {"only read and append for the computer", Sound(), ""},
      {"administrators' own groups", With(Sound(), {"S-1-5-21-1-2-3-512", kFull}), ""},
      // Trusted as an administrator's choice, not as the computer's that owns
      // the file (AComputersOwnFileCountsOnlyWhenItsMakerCanSpeakForIt).
      {"a named user reading", With(Sound(), {"S-1-5-21-1-2-3-1001", 0x1200A9}), ""},
      {"a named group of the domain", With(Sound(), {"S-1-5-21-1-2-3-1300", kFull}),
       "\"CORP\\\\CD Check Readers\""},
      {"Everyone may write", With(Sound(), {"S-1-1-0", 0x1301FF}), "\"Everyone\""},
      {"Domain Computers may write data", With(Sound(), {"S-1-5-21-1-2-3-515", 0x2}),
       "\"CORP\\\\Domain Computers\""},
      {"This Organization", With(Sound(), {"S-1-5-15", 0x2}),
       "\"NT AUTHORITY\\\\This Organization\""},
      {"the authentication groups",
       With(With(With(Sound(), {"S-1-5-64-10", 0x2}), {"S-1-5-64-14", win::DELETE}),
            {"S-1-5-64-21", win::GENERIC_WRITE}),
       "\"NT AUTHORITY\\\\NTLM Authentication\",\"NT AUTHORITY\\\\SChannel Authentication\","
       "\"NT AUTHORITY\\\\Digest Authentication\""},
      {"an asserted identity and Other Organization",
       With(With(Sound(), {"S-1-18-1", 0x2}), {"S-1-5-1000", win::WRITE_DAC}),
       "\"Authentication authority asserted identity\",\"NT AUTHORITY\\\\Other Organization\""},
      {"a user no lookup names, by its SID", With(Sound(), {"S-1-5-21-1-2-3-4242", 0x2}),
       "\"S-1-5-21-1-2-3-4242\""},
      {"a group no lookup names, by its SID",
       With(Sound(), {"S-1-5-21-7-7-7-515", win::GENERIC_ALL}), "\"S-1-5-21-7-7-7-515\""},
      {"another computer may delete", With(Sound(), {kComputer12, win::DELETE}),
       "\"CORP\\\\PC-12$\""},
      // In a computer's own file, appending is its computer's alone.
      {"another computer may append", With(Sound(), {kComputer12, kReadAppend}),
       "\"CORP\\\\PC-12$\""},
      {"its own computer may overwrite", With(Sound(), {kComputer07, 0x2}), "\"CORP\\\\PC-07$\""},
      {"an inherited entry counts", With(Sound(), {"S-1-5-11", win::GENERIC_WRITE, 0x10}),
       "\"NT AUTHORITY\\\\Authenticated Users\""},
      {"an entry only for what is made inside does not",
       With(Sound(), {"S-1-1-0", kFull, win::INHERIT_ONLY_ACE}), ""},
      {"CREATOR OWNER on the file itself matches no one", With(Sound(), {"S-1-3-0", kFull}), ""},
      {"changing the rights or the owner",
       With(With(Sound(), {"S-1-5-32-545", win::WRITE_DAC}), {"S-1-1-0", win::WRITE_OWNER}),
       "\"BUILTIN\\\\Users\",\"Everyone\""},
      {"each account once", With(With(Sound(), {"S-1-1-0", 0x2}), {"S-1-1-0", win::DELETE}),
       "\"Everyone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    SeedFolder(kComputer07, c.entries);
    const int status = Run({"--summary", "C:\\Reports", "--json"});
    const std::string rights =
        c.accounts.empty() ? "" : Named("C:\\\\Reports\\\\PC-07.csv", c.accounts);
    // Counted either way, but with a warning the fleet's answer is not proven.
    EXPECT_EQ(status, c.accounts.empty() ? 0 : 2) << Out();
    EXPECT_EQ(FileKeys(),
              "\"unreadableFiles\":[],\"rights\":[" + rights + "],\"cdReleaseNotCounted\":[]");
    EXPECT_NE(Out().find("\"computers\":2,"), std::string::npos) << Out();
  }
}

TEST_F(ReportTrustTest, AFolderThatLetsOthersDeleteOrTakeOverItsFilesIsNamed) {
  struct Case {
    const char* name;
    std::string owner;
    Entries entries;
    std::string accounts;
  };
  const Entries admins = {{"S-1-5-18", kFull}, {"S-1-5-32-544", kFull}};
  // Way (a): computers may create files there, and nothing else.
  const Entries create = With(admins, {"S-1-5-21-1-2-3-515", 0x100022});
  const Case cases[] = {
      {"computers may create files", "S-1-5-32-544", create, ""},
      {"computers may delete any file in it", "S-1-5-32-544",
       With(create, {"S-1-5-21-1-2-3-515", win::FILE_DELETE_CHILD}),
       "\"CORP\\\\Domain Computers\""},
      {"a computer may change its rights", "S-1-5-32-544",
       With(create, {kComputer12, win::WRITE_DAC}), "\"CORP\\\\PC-12$\""},
      {"Users may take it over", "S-1-5-32-544", With(create, {"S-1-5-32-545", win::WRITE_OWNER}),
       "\"BUILTIN\\\\Users\""},
      {"made by a computer", kComputer12, create, "\"CORP\\\\PC-12$ (owner)\""},
      {"made by a computer held back by OWNER RIGHTS", kComputer12,
       With(create, {kOwnerRights, 0x120089}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    SeedFolder(kComputer07, Sound());
    console.SetSecurity("C:\\Reports", c.owner, c.entries);
    EXPECT_EQ(Run({"--summary", "C:\\Reports", "--json"}), c.accounts.empty() ? 0 : 2) << Out();
    const std::string rights = c.accounts.empty() ? "" : Named("C:\\\\Reports\\\\", c.accounts);
    EXPECT_EQ(FileKeys(),
              "\"unreadableFiles\":[],\"rights\":[" + rights + "],\"cdReleaseNotCounted\":[]");
  }
  // A shared report's folder is judged too, once for its files; under a
  // pattern, whoever may add a file there adds a report.
  struct Shared {
    const char* name;
    std::string path;
    Entries entries;
    std::string accounts;
  };
  const Shared shared[] = {
      {"Authenticated Users may take it over", "C:\\Sites\\*.csv",
       With(admins, {"S-1-5-11", kFull}), "\"NT AUTHORITY\\\\Authenticated Users\""},
      {"computers may add a file a pattern reads", "C:\\Sites\\*.csv", create,
       "\"CORP\\\\Domain Computers\""},
      {"computers may add a file beside a report named", kShared, create, ""},
  };
  for (const Shared& c : shared) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    Accounts();
    console.AddFolder("C:\\Sites");
    console.AddFile(kShared, kHead + Row("PC-21", "other-release"));
    console.AddFile("C:\\Sites\\south.csv", kHead + Row("PC-22", "other-release"));
    console.SetSecurity("C:\\Sites", "S-1-5-32-544", c.entries);
    EXPECT_EQ(Run({"--summary", c.path, "--json"}), c.accounts.empty() ? 0 : 2);
    const std::string rights = c.accounts.empty() ? "" : Named("C:\\\\Sites\\\\", c.accounts);
    EXPECT_EQ(FileKeys(),
              "\"unreadableFiles\":[],\"rights\":[" + rights + "],\"cdReleaseNotCounted\":[]");
  }
}

TEST_F(ReportTrustTest, NamesAreAskedOfTheFilesServerFirst) {
  // FS1\Report Writers is the server's own group: only FS1 can name it.
  Accounts();
  const std::string folder = "\\\\fs1\\reports", file = folder + "\\cd.csv";
  console.AddFolder(folder);
  console.AddFile(file, kHead + Row("PC-21", "other-release"));
  console.AddServerAccount("fs1", "S-1-5-21-5-5-5-1010", "FS1", "Report Writers");
  console.SetSecurity(file, "S-1-5-32-544",
                      {{"S-1-5-32-544", kFull},
                       {"S-1-5-21-5-5-5-1010", kFull},
                       {"S-1-5-21-1-2-3-515", kReadAppend}});
  EXPECT_EQ(Run({"--summary", file, "--json"}), 0) << Out();
  ASSERT_FALSE(console.lookupsAsked.empty());
  EXPECT_EQ(console.lookupsAsked.front(), "fs1");
  // Asked of this computer alone, the group could not be named, and would be.
  console = FakeConsoleServices();
  Accounts();
  console.AddFolder("C:\\Reports");
  console.AddFile("C:\\Reports\\cd.csv", kHead + Row("PC-21", "other-release"));
  console.SetSecurity("C:\\Reports\\cd.csv", "S-1-5-32-544",
                      {{"S-1-5-32-544", kFull}, {"S-1-5-21-5-5-5-1010", kFull}});
  EXPECT_EQ(Run({"--summary", "C:\\Reports\\cd.csv", "--json"}), 2);
  EXPECT_NE(FileKeys().find("\"S-1-5-21-5-5-5-1010\""), std::string::npos) << FileKeys();
}

TEST_F(ReportTrustTest, AReportWhoseRightsCannotBeReadSaysSo) {
  // A shared report is counted and named; a computer's own file is not
  // vouched for, so not counted.
  SeedFolder(kComputer07, Sound());
  console.AddFolder("C:\\Sites");
  console.AddFile(kShared, kHead + Row("PC-21", "other-release"));
  console.FailSecurity(kShared, win::ERROR_ACCESS_DENIED);
  console.NoAccessList("C:\\Reports\\PC-08.csv");
  console.FailSecurity(kOwnFile, win::ERROR_ACCESS_DENIED);
  console.FailSecurity("C:\\Reports", win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(Run({"--summary", kShared, "C:\\Reports", "--json"}), 2);
  EXPECT_EQ(FileKeys(),
            "\"unreadableFiles\":[{\"path\":\"C:\\\\Reports\\\\PC-07.csv\",\"reason\":\"its maker "
            "could not be read (5: Access denied.); its rows were not counted.\"}],"
            "\"rights\":[{\"path\":\"C:\\\\Sites\\\\north.csv\",\"accounts\":[],\"error\":\"its "
            "rights could not be read (5: Access denied.).\"},"
            "{\"path\":\"C:\\\\Reports\\\\PC-08.csv\",\"accounts\":[\"Everyone (no access "
            "list)\"],\"error\":null},"
            "{\"path\":\"C:\\\\Reports\\\\\",\"accounts\":[],\"error\":\"its rights could not be "
            "read (5: Access denied.).\"}],\"cdReleaseNotCounted\":[]");
}

TEST_F(ReportTrustTest, TextAndPageNameTheRightsAndTheSharedReportsWeakness) {
  console.AddFolder("C:\\Sites");
  console.AddFile(kShared, kHead + Row("PC-21", "other-release"));
  console.SetSecurity(kShared, "S-1-5-32-544",
                      With(Sound("S-1-5-21-1-2-3-515"), {"S-1-1-0", 0x1301FF}));
  SeedFolder(kComputer12, Sound(), "cd-release");
  console.AddFolder("C:\\Out");
  EXPECT_EQ(Run({"--summary", kShared, "C:\\Reports", "--html", "C:\\Out\\page.html"}), 2);
  const std::string text = Out();
  EXPECT_NE(text.find("Not complete: no computer is impacted so far, but 1 file could not be read "
                      "as a report, 1 report or folder could have been changed by others, 1 "
                      "computer had cd-release rows in a file not counted."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  C:\\Reports\\PC-07.csv made by CORP\\PC-12$, not by PC-07; its rows were "
                      "not counted.\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nRights: reports and folders that computers, broad groups, owners or "
                      "unnamed accounts could have changed (the first 1 of 1); their rows were counted, but are not "
                      "proven:\r\n  C:\\Sites\\north.csv: Everyone may overwrite, delete or take "
                      "it over.\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nCd-release rows in files not counted (computer, first and last "
                      "cd-release row, file and why):\r\n  PC-07  2026-12-10T08:00:00Z  "
                      "2026-12-10T08:00:00Z  C:\\Reports\\PC-07.csv made by CORP\\PC-12$, not by "
                      "PC-07; its rows were not counted.\r\n\r\nTreat these computers as impacted "
                      "earlier until the file's maker is checked"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("In a shared report any computer can append a row in another computer's "
                      "name"),
            std::string::npos)
      << text;
  const std::string page = console.Contents("C:\\Out\\page.html");
  EXPECT_NE(page.find("<tr><td>C:\\Sites\\north.csv</td><td>Everyone may overwrite, delete or take "
                      "it over.</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>made by CORP\\PC-12$, not by PC-07; its rows were not counted.</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>PC-07</td><td>2026-12-10T08:00:00Z</td><td>2026-12-10T08:00:00Z"
                      "</td><td>C:\\Reports\\PC-07.csv</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("In a shared report any computer can append"), std::string::npos);
}

TEST_F(ReportTrustTest, ACopyByItsNameKeepsItsCdReleaseRowsApart) {
  // PC-07.old.csv is never PC-07's, whoever made it; its history is listed,
  // and only PC-07's: a file that speaks for no one may not accuse others.
  SeedFolder(kComputer07, Sound());
  console.AddFile("C:\\Reports\\PC-07.old.csv",
                  kHead + Row("PC-07", "cd-release", "2026-11-01T08:00:00Z") +
                      Row("PC-08", "cd-release", "2026-11-01T09:00:00Z") +
                      Row("PC-07", "other-release", "2026-11-02T08:00:00Z") +
                      Row("PC-07", "cd-release", "2026-11-03T08:00:00Z"));
  EXPECT_EQ(Run({"--summary", "C:\\Reports", "--json"}), 2);
  EXPECT_NE(FileKeys().find("\"cdReleaseNotCounted\":[{\"computer\":\"PC-07\",\"since\":"
                            "\"2026-11-01T08:00:00Z\",\"time\":\"2026-11-03T08:00:00Z\",\"file\":"
                            "\"C:\\\\Reports\\\\PC-07.old.csv\",\"reason\":\"is not a computer's "
                            "own report"),
            std::string::npos)
      << FileKeys();
  EXPECT_NE(Out().find("\"impacted\":[],\"impactedEarlier\":[]"), std::string::npos) << Out();
  EXPECT_EQ(FileKeys().find("PC-08"), std::string::npos) << FileKeys();
}

TEST_F(ReportTrustTest, AFolderAloneWithSoundRightsSaysNothingMore) {
  SeedFolder(kComputer07, Sound());
  EXPECT_EQ(Run({"--summary", "C:\\Reports"}), 0);
  EXPECT_EQ(Out().find("Rights"), std::string::npos) << Out();
  EXPECT_EQ(Out().find("shared report"), std::string::npos) << Out();
  // One look at each file's security and the folder's, each account named
  // once a run.
  EXPECT_EQ(console.CallCount("GetKernelObjectSecurity"), 3);
  EXPECT_LE(console.CallCount("LookupAccountSidW"), 4);
}

TEST_F(ReportTrustTest, ADescriptorCutShortOrBentIsReadNoFurtherThanItsBytes) {
  SeedFolder(kComputer12, With(Sound(), {"S-1-1-0", 0x1301FF}));
  const ConsoleHandle file(
      console,
      console.CreateFileW(u"C:\\Reports\\PC-07.csv", win::GENERIC_READ, 0, win::OPEN_EXISTING, 0));
  std::vector<unsigned char> whole(4096);
  win::DWORD size = 0;
  ASSERT_TRUE(console.GetKernelObjectSecurity(
      file.Get(), win::OWNER_SECURITY_INFORMATION | win::DACL_SECURITY_INFORMATION, whole.data(),
      4096, &size));
  whole.resize(size);
  const FileSecurity full = ParseSecurityDescriptor(whole.data(), whole.size());
  EXPECT_EQ(full.error, "");
  EXPECT_EQ(SidText(full.owner), kComputer12);
  ASSERT_EQ(full.entries.size(), 5u);
  EXPECT_EQ(SidText(full.entries[4].sid), "S-1-1-0");
  EXPECT_EQ(full.entries[4].mask, 0x1301FFu);
  // Every shorter copy, each in a buffer of exactly its size (the
  // sanitizers see a read past it): an error, never fewer entries in
  // silence, which would pass for a list that names no one.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const std::unique_ptr<unsigned char[]> part(new unsigned char[cut + 1]);
    std::copy(whole.begin(), whole.begin() + cut, part.get());
    const FileSecurity read = ParseSecurityDescriptor(part.get(), cut);
    EXPECT_FALSE(read.error.empty()) << cut;
    EXPECT_TRUE(read.entries.empty()) << cut;
  }
  // A count that runs past the list, and an entry that runs past it.
  const std::size_t acl = whole[16] | whole[17] << 8;
  for (const std::size_t at : {acl + 4, acl + 8 + 2}) {
    std::vector<unsigned char> bent = whole;
    bent[at] = static_cast<unsigned char>(bent[at] + 1);
    const FileSecurity read = ParseSecurityDescriptor(bent.data(), bent.size());
    EXPECT_NE(read.error, "") << at;
    EXPECT_TRUE(read.entries.empty()) << at;
  }
  // Offsets and sizes that point past the end.
  for (const std::size_t at : {4u, 16u}) {
    std::vector<unsigned char> bent = whole;
    bent[at] = 0xF0;
    bent[at + 1] = 0xFF;
    const FileSecurity read = ParseSecurityDescriptor(bent.data(), bent.size());
    EXPECT_TRUE(!read.error.empty() || read.owner.empty()) << at;
  }
}

TEST(SidText, ReadsAndWritesTheSystemsForm) {
  for (const char* text :
       {"S-1-1-0", "S-1-5-18", "S-1-5-21-1-2-3-515", "S-1-5-21-4294967295-1-2-1000"}) {
    EXPECT_EQ(SidText(SidFromText(text)), text);
  }
  for (const char* bad : {"", "S-1", "S-2-5", "S-1-5--1", "S-1-5-x", "S-1-5-4294967296",
                          "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
    EXPECT_EQ(SidFromText(bad), "") << bad;
  }
  // A SID whose count runs past the room it has is no SID.
  const SidBytes sid = SidFromText("S-1-5-21-1-2-3-515");
  EXPECT_EQ(CopySid(reinterpret_cast<const unsigned char*>(sid.data()), sid.size() - 1), "");
  EXPECT_EQ(CopySid(reinterpret_cast<const unsigned char*>(sid.data()), sid.size()), sid);
}

}  // namespace
}  // namespace kestrum::testing::report_trust_test
