// Who made each report and who may change it, as the summary judges them:
// a computer's own file made by another computer is not counted; a report
// that broad groups or computers may overwrite, delete or take over is
// counted but named, and leaves the fleet's answer unproven.
#include <gtest/gtest.h>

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

std::string Row(const std::string& computer, const std::string& answer) {
  return computer + ",2026-12-10T08:00:00Z,1.6.0," + answer + ",,E,L,,\r\n";
}

// The rights a sound folder gives a computer's own file.
Entries Sound(const char* computerSid = kComputer07) {
  return {{"S-1-5-18", kFull}, {"S-1-5-32-544", kFull}, {computerSid, kReadAppend}};
}

Entries With(Entries entries, FakeConsoleServices::AccessGrant extra) {
  entries.push_back(std::move(extra));
  return entries;
}

class ReportTrustTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;

  // PC-07's own file (clear) beside PC-08's (clear, sound), and a list
  // that expects both.
  void SeedFolder(const std::string& owner, const Entries& entries) {
    console.AddFolder("C:\\Reports");
    console.AddFile(kOwnFile, kHead + Row("PC-07", "other-release"));
    console.SetSecurity(kOwnFile, owner, entries);
    console.AddAccount("S-1-5-21-1-2-3-1108", "CORP", "PC-08$");
    console.AddFile("C:\\Reports\\PC-08.csv", kHead + Row("PC-08", "other-release"));
    console.SetSecurity("C:\\Reports\\PC-08.csv", "S-1-5-21-1-2-3-1108", Sound("S-1-5-21-1-2-3-1108"));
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

TEST_F(ReportTrustTest, AComputersOwnFileCountsOnlyWhenItsMakerIsItselfOrAnAdministrator) {
  const std::string notCounted = ",\"rights\":[]";
  struct Case {
    const char* name;
    std::string owner;
    bool counted;
    std::string reason;  // of the unreadable file
  };
  const Case cases[] = {
      {"its own computer", kComputer07, true, ""},
      {"an administrator", "S-1-5-21-1-2-3-1001", true, ""},
      {"Administrators", "S-1-5-32-544", true, ""},
      {"SYSTEM", "S-1-5-18", true, ""},
      {"a domain administrator no lookup names", "S-1-5-21-9-9-9-500", true, ""},
      {"another computer", kComputer12, false,
       "made by CORP\\\\PC-12$, not by PC-07; its rows were not counted."},
      {"an account that cannot be named", "S-1-5-21-1-2-3-9999", false,
       "made by S-1-5-21-1-2-3-9999, an account that could not be named, so it is not vouched "
       "for as PC-07's own; its rows were not counted."},
      {"no owner recorded", "", false,
       "its maker is not recorded, so it is not vouched for as PC-07's own; its rows were not "
       "counted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    SeedFolder(c.owner, Sound());
    const int status = Run({"--summary", "C:\\Reports", "--expect", "C:\\list.txt", "--json"});
    if (c.counted) {
      EXPECT_EQ(status, 0) << Out();
      EXPECT_EQ(FileKeys(), "\"unreadableFiles\":[],\"rights\":[]");
      EXPECT_NE(Out().find("\"computers\":2,"), std::string::npos) << Out();
    } else {
      // Not counted, so never clear: missing, and the summary not complete.
      EXPECT_EQ(status, 2) << Out();
      EXPECT_EQ(FileKeys(), "\"unreadableFiles\":[{\"path\":\"C:\\\\Reports\\\\PC-07.csv\","
                            "\"reason\":\"" + c.reason + "\"}],\"rights\":[]");
      EXPECT_NE(Out().find("\"computers\":1,"), std::string::npos) << Out();
      EXPECT_NE(Out().find("\"missing\":[\"PC-07\"]"), std::string::npos) << Out();
    }
    EXPECT_EQ(console.OpenHandleCount(), 0);
  }
}

TEST_F(ReportTrustTest, RightsThatLetOthersChangeAReportAreNamedOnceAndLeaveItUnproven) {
  struct Case {
    const char* name;
    Entries entries;
    std::string accounts;  // the JSON array's items; empty: no warning
  };
  const Case cases[] = {
      {"only read and append for the computer", Sound(), ""},
      {"administrators' own groups", With(Sound(), {"S-1-5-21-1-2-3-512", kFull}), ""},
      {"Everyone may write", With(Sound(), {"S-1-1-0", 0x1301FF}), "\"Everyone\""},
      {"Domain Computers may write data", With(Sound(), {"S-1-5-21-1-2-3-515", 0x2}),
       "\"CORP\\\\Domain Computers\""},
      {"another computer may delete", With(Sound(), {kComputer12, win::DELETE}),
       "\"CORP\\\\PC-12$\""},
      {"its own computer may overwrite", With(Sound(), {kComputer07, 0x2}), "\"CORP\\\\PC-07$\""},
      {"an inherited entry counts",
       With(Sound(), {"S-1-5-11", win::GENERIC_WRITE, 0x10}),
       "\"NT AUTHORITY\\\\Authenticated Users\""},
      {"an entry only for what is made inside does not",
       With(Sound(), {"S-1-1-0", kFull, win::INHERIT_ONLY_ACE}), ""},
      {"changing the rights or the owner",
       With(With(Sound(), {"S-1-5-32-545", win::WRITE_DAC}), {"S-1-1-0", win::WRITE_OWNER}),
       "\"BUILTIN\\\\Users\",\"Everyone\""},
      {"a group no lookup names, by its SID", With(Sound(), {"S-1-5-21-7-7-7-515", win::GENERIC_ALL}),
       "\"S-1-5-21-7-7-7-515\""},
      {"each account once", With(With(Sound(), {"S-1-1-0", 0x2}), {"S-1-1-0", win::DELETE}),
       "\"Everyone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    SeedFolder(kComputer07, c.entries);
    const int status = Run({"--summary", "C:\\Reports", "--json"});
    if (c.accounts.empty()) {
      EXPECT_EQ(status, 0) << Out();
      EXPECT_EQ(FileKeys(), "\"unreadableFiles\":[],\"rights\":[]");
    } else {
      // Counted, but the fleet's answer is not proven.
      EXPECT_EQ(status, 2) << Out();
      EXPECT_EQ(FileKeys(), "\"unreadableFiles\":[],\"rights\":[{\"path\":\"C:\\\\Reports\\\\"
                            "PC-07.csv\",\"accounts\":[" + c.accounts + "],\"error\":null}]");
      EXPECT_NE(Out().find("\"computers\":2,"), std::string::npos) << Out();
    }
  }
}

TEST_F(ReportTrustTest, AReportWhoseRightsCannotBeReadSaysSo) {
  // A shared report is counted and named; a computer's own file is not
  // vouched for, so not counted.
  console.AddFolder("C:\\Sites");
  console.AddFile(kShared, kHead + Row("PC-21", "other-release"));
  console.FailSecurity(kShared, win::ERROR_ACCESS_DENIED);
  SeedFolder(kComputer07, Sound());
  console.NoAccessList("C:\\Reports\\PC-08.csv");
  console.FailSecurity(kOwnFile, win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(Run({"--summary", kShared, "C:\\Reports", "--json"}), 2);
  EXPECT_EQ(FileKeys(),
            "\"unreadableFiles\":[{\"path\":\"C:\\\\Reports\\\\PC-07.csv\",\"reason\":\"its maker "
            "could not be read (5: Access denied.); its rows were not counted.\"}],"
            "\"rights\":[{\"path\":\"C:\\\\Sites\\\\north.csv\",\"accounts\":[],\"error\":\"its "
            "rights could not be read (5: Access denied.).\"},"
            "{\"path\":\"C:\\\\Reports\\\\PC-08.csv\",\"accounts\":[\"Everyone (no access "
            "list)\"],\"error\":null}]");
}

TEST_F(ReportTrustTest, TextAndPageNameTheRightsAndTheSharedReportsWeakness) {
  console.AddFolder("C:\\Sites");
  console.AddFile(kShared, kHead + Row("PC-21", "other-release"));
  console.SetSecurity(kShared, "S-1-5-32-544",
                      With(Sound("S-1-5-21-1-2-3-515"), {"S-1-1-0", 0x1301FF}));
  SeedFolder(kComputer12, Sound());
  console.AddFolder("C:\\Out");
  EXPECT_EQ(Run({"--summary", kShared, "C:\\Reports", "--html", "C:\\Out\\page.html"}), 2);
  const std::string text = Out();
  EXPECT_NE(text.find("Not complete: no computer is impacted so far, but 1 file could not be read "
                      "as a report, 1 report could have been changed by others."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  C:\\Reports\\PC-07.csv made by CORP\\PC-12$, not by PC-07; its rows were "
                      "not counted.\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nRights: reports that accounts besides administrators could have "
                      "changed (the first 1 of 1); their rows were counted, but are not proven:\r\n"
                      "  C:\\Sites\\north.csv: Everyone may overwrite, delete or take it over.\r\n"),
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
  EXPECT_NE(page.find("In a shared report any computer can append"), std::string::npos);
}

TEST_F(ReportTrustTest, AFolderAloneWithSoundRightsSaysNothingMore) {
  SeedFolder(kComputer07, Sound());
  EXPECT_EQ(Run({"--summary", "C:\\Reports"}), 0);
  EXPECT_EQ(Out().find("Rights"), std::string::npos) << Out();
  EXPECT_EQ(Out().find("shared report"), std::string::npos) << Out();
  // One look at each file's security, each account named once a run.
  EXPECT_EQ(console.CallCount("GetKernelObjectSecurity"), 2);
  EXPECT_LE(console.CallCount("LookupAccountSidW"), 2);
}

TEST_F(ReportTrustTest, ADescriptorCutShortOrBentIsReadNoFurtherThanItsBytes) {
  SeedFolder(kComputer12, With(Sound(), {"S-1-1-0", 0x1301FF}));
  const ConsoleHandle file(console, console.CreateFileW(u"C:\\Reports\\PC-07.csv",
                                                        win::GENERIC_READ, 0, win::OPEN_EXISTING, 0));
  std::vector<unsigned char> whole(4096);
  win::DWORD size = 0;
  ASSERT_TRUE(console.GetKernelObjectSecurity(
      file.Get(), win::OWNER_SECURITY_INFORMATION | win::DACL_SECURITY_INFORMATION, whole.data(),
      4096, &size));
  whole.resize(size);
  const FileSecurity full = ParseSecurityDescriptor(whole.data(), whole.size());
  EXPECT_EQ(full.error, "");
  EXPECT_EQ(SidText(full.owner), kComputer12);
  ASSERT_EQ(full.entries.size(), 4u);
  EXPECT_EQ(SidText(full.entries[3].sid), "S-1-1-0");
  EXPECT_EQ(full.entries[3].mask, 0x1301FFu);
  // Every shorter copy, each in a buffer of exactly its size (the
  // sanitizers see a read past it): an error, or fewer entries.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const std::unique_ptr<unsigned char[]> part(new unsigned char[cut + 1]);
    std::copy(whole.begin(), whole.begin() + cut, part.get());
    const FileSecurity read = ParseSecurityDescriptor(part.get(), cut);
    EXPECT_TRUE(!read.error.empty() || read.entries.size() < 4) << cut;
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
  for (const char* text : {"S-1-1-0", "S-1-5-18", "S-1-5-21-1-2-3-515",
                           "S-1-5-21-4294967295-1-2-1000"}) {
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
