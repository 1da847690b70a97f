// The console program's --summary over the fake services: reading the
// shared report while others hold it, the expected list in the encodings
// administrators make, and the page's replacement in one step.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "report/report_format.h"
#include "summary/name_list.h"
#include "summary/summary_page.h"
#include "summary/summary_text.h"
#include "tests/csv_reader.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::summary_test {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

constexpr char kReport[] = "\\\\fileserver\\reports\\cd.csv";
constexpr char kPage[] = "C:\\Reports\\fleet.html";
constexpr char kList[] = "C:\\Reports\\expected.txt";
const std::string kHead = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";

std::string Row(const std::string& computer, const std::string& answer) {
  return computer + ",2026-12-16T09:30:05Z,1.2.0," + answer + ",,E,L,,\r\n";
}

class SummaryTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;

  int Run(const Args& args) { return RunCli(console, args); }
  std::string Out() const { return console.PipeBytes(win::STD_OUTPUT_HANDLE); }
  std::string Err() const { return console.PipeBytes(win::STD_ERROR_HANDLE); }
  win::DWORD Waited() const {
    return std::accumulate(console.sleeps.begin(), console.sleeps.end(), win::DWORD{0});
  }
  bool Has(const std::string& text) const { return Out().find(text) != std::string::npos; }
  // No write of any kind reached a file: the report is only ever read.
  void ExpectNothingWritten() {
    for (const auto& call : console.createFiles) {
      // Reading its data and its rights, nothing more.
      EXPECT_EQ(call.access & ~(win::GENERIC_READ | win::READ_CONTROL), 0u) << call.path;
      EXPECT_EQ(call.disposition, win::OPEN_EXISTING) << call.path;
    }
  }
};

TEST(SummaryOptionsTest, SpellingsAndMisuse) {
  struct Case {
    Args args;
    const char* summary;
    const char* expect;
    const char* html;
    const char* error;
  };
  const Case cases[] = {
      {{"--summary", "r.csv"}, "r.csv", nullptr, nullptr, nullptr},
      {{"/SUMMARY:r.csv", "/expect", "l.txt", "--html=p.html", "/json"},
       "r.csv",
       "l.txt",
       "p.html",
       nullptr},
      {{"--summary", "r.csv", "--report", "r.csv"},
       nullptr,
       nullptr,
       nullptr,
       "options '--summary' and '--report' cannot be used together"},
      {{"--expect", "l.txt"}, nullptr, nullptr, nullptr, "option '--expect' needs '--summary'"},
      {{"--report", "r.csv", "/html", "p.html"},
       nullptr,
       nullptr,
       nullptr,
       "option '--html' needs '--summary'"},
      {{"--summary"}, nullptr, nullptr, nullptr, "option '--summary' needs a file name"},
      // Paths before, between and after the options, in the order given.
      {{"--summary", "a", "--summary=b"}, "a|b", nullptr, nullptr, nullptr},
      {{"site.csv", "--json", "/summary", "C:\\Reports\\", "-x.csv", "--expect", "l.txt", "*.csv"},
       "site.csv|C:\\Reports\\|-x.csv|*.csv",
       "l.txt",
       nullptr,
       nullptr},
      {{"--json", "r.csv"}, nullptr, nullptr, nullptr, "unexpected argument 'r.csv'"},
      {{"--summary", "r.csv", "--expect="},
       nullptr,
       nullptr,
       nullptr,
       "option '--expect=' needs a file name"},
  };
  for (const Case& c : cases) {
    const CliOptions options = ParseOptions(c.args);
    const std::string name = c.args[0];
    if (c.error != nullptr) {
      EXPECT_EQ(options.action, CliOptions::Action::UsageError) << name;
      EXPECT_EQ(options.error, c.error) << name;
      continue;
    }
    EXPECT_EQ(options.action, CliOptions::Action::Check) << name;
    std::string paths;
    for (const std::string& path : options.summaryPaths) paths += (paths.empty() ? "" : "|") + path;
    EXPECT_EQ(paths, c.summary) << name;
    EXPECT_EQ(options.expectPath.value_or(""), c.expect ? c.expect : "") << name;
    EXPECT_EQ(options.htmlPath.value_or(""), c.html ? c.html : "") << name;
  }
}

TEST_F(SummaryTest, TextCountsAndListsAndChecksNothingHere) {
  console.AddFile(kReport, kHead + Row("PC-01", "other-release") + Row("PC-02", "cd-release") +
                               Row("PC-01", "not-performed") + "PC-03,t,v,cd-rel");
  EXPECT_EQ(Run({"--summary", kReport}), 1);
  EXPECT_TRUE(
      Has("IMPACTED: 1 computer has Basic Edition CD1 2008 Release 1 installed now and 0 had it "
          "earlier. State returns filed from these computers need review.\r\n"))
      << Out();
  EXPECT_TRUE(Has("Computers:   2, from 4 rows (1 could not be read)\r\n")) << Out();
  EXPECT_TRUE(Has("By latest answer:\r\n  cd-release                     1\r\n")) << Out();
  EXPECT_TRUE(
      Has("Impacted now (computer, time, first seen impacted, layout file, matched line):\r\n"
          "  PC-02  2026-12-16T09:30:05Z  2026-12-16T09:30:05Z  L  -\r\n"))
      << Out();
  // The first cd-release row is no start of the returns to review.
  EXPECT_TRUE(Has(std::string("\r\n") + kFirstSeenNote + "\r\n")) << Out();
  EXPECT_TRUE(Has("  line 5: last line cut short\r\n")) << Out();
  EXPECT_TRUE(
      Has("The last 1 day (UTC; each computer by its last row of the day or before):\r\n"
          "  date          reported   impacted   not performed\r\n"
          "  2026-12-16           2          1               1\r\n"))
      << Out();
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(os.CallCount("RegOpenKeyExA"), 0) << "a summary checks nothing on this computer";
  EXPECT_EQ(console.Files(), std::vector<std::string>{kReport});
  ExpectNothingWritten();
}

TEST_F(SummaryTest, ReadUnderASharedLockWithReadAndWriteSharing) {
  console.AddFile(kReport, kHead + Row("PC-01", "other-release"));
  EXPECT_EQ(Run({"/summary", kReport}), 0);
  // The report, then its folder's rights.
  ASSERT_EQ(console.createFiles.size(), 2u);
  EXPECT_EQ(console.createFiles[0].shareMode,
            win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE);
  EXPECT_EQ(console.createFiles[1].access, win::READ_CONTROL);
  EXPECT_EQ(console.lockFlags, std::vector<win::DWORD>{win::LOCKFILE_FAIL_IMMEDIATELY})
      << "shared, never waiting inside the call";
  EXPECT_EQ(console.OpenHandleCount(), 0);
  EXPECT_EQ(console.LockCount(), 0);
}

TEST_F(SummaryTest, WritersAndHoldersAreWaitedForUpToAMinute) {
  struct Case {
    const char* name;
    void (*hold)(FakeConsoleServices&, win::DWORD untilTick);
    win::DWORD forMilliseconds;
    int status;
  };
  const auto lock = [](FakeConsoleServices& c, win::DWORD until) { c.Lock(kReport, until); };
  const auto open = [](FakeConsoleServices& c, win::DWORD until) { c.HoldOpen(kReport, until); };
  const Case cases[] = {
      {"a writer's lock let go after 5 s", lock, 5000, 1},
      {"held without sharing for 59 s", open, 59000, 1},
      // Still held when the wait is spent: named, and the summary goes on
      // to say what it could.
      {"a writer's lock held past a minute", lock, 61000, 2},
      {"held without sharing for ever", open, 0, 2},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, kHead + Row("PC-01", "cd-release"));
    c.hold(console, c.forMilliseconds == 0 ? 0 : console.tick + c.forMilliseconds);
    EXPECT_EQ(Run({"--summary", kReport, "--json"}), c.status) << c.name;
    if (c.status == 1) {
      EXPECT_GE(Waited(), c.forMilliseconds) << c.name;
      EXPECT_TRUE(Has("\"computers\":1,")) << c.name << ": " << Out();
    } else {
      EXPECT_GE(Waited(), 60000u) << c.name;
      EXPECT_LT(Waited(), 60000u + 250u) << c.name;
      EXPECT_TRUE(Has("\"reports\":0,")) << c.name << ": " << Out();
      EXPECT_TRUE(
          Has("\"unreadableFiles\":[{\"path\":\"\\\\\\\\fileserver\\\\reports\\\\cd.csv\","
              "\"reason\":\"was still in use by others when the summary's wait of 60 "
              "seconds was spent; it was not read.\"}]"))
          << c.name << ": " << Out();
      EXPECT_EQ(Err(), "") << c.name;
    }
    EXPECT_EQ(console.OpenHandleCount(), 0) << c.name;
  }
}

TEST_F(SummaryTest, ReportsThatCannotBeSummarised) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 3, "could not be opened (2"},
      {"another program's CSV", std::string("name,value\r\na,1\r\n"), 3,
       "is not a report of this program"},
      {"the header cut short", kHead.substr(0, 20), 3, "is not a report of this program"},
      {"empty: nobody has reported", std::string(), 2, ""},
      {"a header and no row", kHead, 2, ""},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    if (c.contents) console.AddFile(kReport, *c.contents);
    EXPECT_EQ(Run({"--summary", kReport}), c.status) << c.name;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.name << ": " << Err();
    if (c.status == 2) {
      EXPECT_TRUE(Has("Not complete: no computer has reported yet")) << Out();
      EXPECT_FALSE(Has(kFirstSeenNote)) << "only beside impacted computers";
    }
    if (c.contents) {
      EXPECT_EQ(console.Contents(kReport), *c.contents) << c.name;
    }
    ExpectNothingWritten();
  }
}

TEST_F(SummaryTest, ExpectedListsInEveryEncodingAdministratorsMake) {
  const std::string utf16 = std::string("\xFF\xFE", 2) +
                            std::string("p\0c\0-\0\x30\0\x31\0\r\0\n\0M\0\xFC\0l\0l\0e\0r\0", 26);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"UTF-8 without mark, LF", "PC-01\nM\xC3\xBCller\n", {"PC-01", "M\xC3\xBCller"}},
      {"UTF-8 with mark, CRLF",
       "\xEF\xBB\xBFPC-01\r\nM\xC3\xBCller\r\n",
       {"PC-01", "M\xC3\xBCller"}},
      {"UTF-16 LE with mark", utf16, {"pc-01", "M\xC3\xBCller"}},
      {"ANSI code page 1252", "PC-01\r\nM\xFCller\r\n", {"PC-01", "M\xC3\xBCller"}},
      {"blanks, spaces and repeats",
       "\r\n  PC-01 \t\r\n\r\npc-01\r\nPC-01.corp.example\n\t\n PC-02",
       {"PC-01", "PC-02"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeNameList(console, c.bytes), c.names) << c.name;
}

TEST_F(SummaryTest, MissingAndUnexpectedComputersAgainstTheList) {
  console.AddFile(kReport, kHead + Row("PC-01", "other-release") +
                               Row("pc-02.corp.example", "other-release") +
                               Row("PC-09", "other-release"));
  console.AddFile(
      kList,
      "\xFF\xFEP\0C\0-\0\x30\0\x31\0\r\0\n\0P\0C\0-\0\x30\0\x32\0\r\0\n\0P\0C\0-\0\x30\0\x33\0"s);
  EXPECT_EQ(Run({"--summary", kReport, "--expect", kList}), 2);
  EXPECT_TRUE(Has("Not complete: no computer is impacted so far, but 1 computer never reported."))
      << Out();
  EXPECT_TRUE(Has("Missing (expected, never reported):\r\n  PC-03\r\n")) << Out();
  EXPECT_TRUE(Has("Unexpected (reported, not in the expected list):\r\n  PC-09\r\n")) << Out();

  console = FakeConsoleServices();
  console.AddFile(kReport, kHead + Row("PC-01", "other-release"));
  EXPECT_EQ(Run({"--summary", kReport, "--expect", "C:\\Reports\\none.txt"}), 3);
  EXPECT_NE(Err().find("the list 'C:\\Reports\\none.txt' could not be opened"), std::string::npos)
      << Err();
  EXPECT_EQ(Out(), "");
}

TEST_F(SummaryTest, ThePageReplacesOnlyItsOwnKindInOneStep) {
  const std::string report = kHead + Row("PC-01", "cd-release");
  const std::string ourPage = std::string(kPageStart) + "<title>old</title>";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // at kPage
    const char* page;
    win::DWORD moveError;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a new page", std::nullopt, kPage, 0, 1, ""},
      {"over a page of ours", ourPage, kPage, 0, 1, ""},
      {"over another file", std::string("<html>my notes</html>"), kPage, 0, 3,
       "exists and is not a page written by this program; it was left as it was."},
      {"over a page cut short", ourPage.substr(0, 40), kPage, 0, 3,
       "is not a page written by this program"},
      {"over the report itself", std::nullopt, kReport, 0, 3,
       "is also the report '\\\\fileserver\\reports\\cd.csv' being summarised; it was left as it "
       "was."},
      {"into a missing folder", std::nullopt, "C:\\Missing\\fleet.html", 0, 3,
       "could not be opened (3"},
      {"the move refused", ourPage, kPage, win::ERROR_ACCESS_DENIED, 3, "could not be replaced (5"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, report);
    if (c.before) console.AddFile(kPage, *c.before);
    console.moveError = c.moveError;
    EXPECT_EQ(Run({"--summary", kReport, "--html", c.page, "--json"}), c.status) << c.name;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.name << ": " << Err();
    EXPECT_TRUE(Has("\"exitCode\":" + std::to_string(c.status) + "}")) << c.name << ": " << Out();
    EXPECT_EQ(console.Contents(kReport), report) << c.name;
    std::vector<std::string> files = {kReport};
    if (c.status == 1 || c.before) files.insert(files.begin(), kPage);
    EXPECT_EQ(console.Files(), files) << c.name << ": no temporary file left";
    if (c.status == 1) {
      EXPECT_EQ(console.Contents(kPage).rfind(kPageStart, 0), 0u) << c.name;
      EXPECT_EQ(console.CallCount("MoveFileExW"), 1) << c.name;
    } else if (c.before) {
      EXPECT_EQ(console.Contents(kPage), *c.before) << c.name;
    }
    EXPECT_EQ(console.OpenHandleCount(), 0) << c.name;
  }
}

TEST_F(SummaryTest, OneLinePerComputerForASpreadsheet) {
  constexpr char kCsv[] = "C:\\Reports\\computers.csv";
  const std::string rows =
      "PC-01,2026-12-01T08:00:00Z,1.3.0,cd-release,true,E,L1,x,\r\n"
      "pc-02,2026-12-01T08:00:00Z,1.3.0,cd-release,true,E,L2,x,\r\n"
      "PC-02,2026-12-02T08:00:00Z,1.3.0,other-release,false,E,L2,,\r\n"
      "PC-03,2026-12-02T08:00:00Z,1.3.0,not-performed,,E,L3,,5: Access denied.\r\n"
      "PC-04,2026-12-02T08:00:00Z,1.3.0,other-release,false,E,L4,,\r\n"
      "PC-05,2026-12-02T08:00:00Z,1.3.0,no-installation-record,false,,\"'=HYPERLINK(\"\"x\"\")\",,"
      "\r\n"
      "PC-06,2026-12-01T08:00:00Z,1.3.0,cd-release,true,E,L6,x,\r\n"
      "PC-06,2026-12-03T08:00:00Z,1.3.0,not-performed,,E,L6,,32: In use.\r\n"
      "PC-06,2026-12-04T08:00:00Z,1.3.0,cd-release,true,E,L6,x,\r\n"
      "PC-06,2026-12-05T08:00:00Z,1.3.0,not-performed,,E,L6,,32: In use.\r\n";
  const std::vector<std::string> header = {
      "computer",        "status",      "answer",       "time",  "runs",     "first_cd_release",
      "last_cd_release", "layout_file", "matched_line", "error", "expected", "cd_release_ended"};
  const std::vector<CsvRow> reported = {
      {"PC-01", "impacted", "cd-release", "2026-12-01T08:00:00Z", "1", "2026-12-01T08:00:00Z",
       "2026-12-01T08:00:00Z", "L1", "x", "", "", ""},
      // Ended where a row read the record again without the CD release.
      {"PC-02", "impacted-earlier", "other-release", "2026-12-02T08:00:00Z", "2",
       "2026-12-01T08:00:00Z", "2026-12-01T08:00:00Z", "L2", "", "", "", "2026-12-02T08:00:00Z"},
      {"PC-03", "not-performed", "not-performed", "2026-12-02T08:00:00Z", "1", "", "", "L3", "",
       "5: Access denied.", "", ""},
      {"PC-04", "clear", "other-release", "2026-12-02T08:00:00Z", "1", "", "", "L4", "", "", "",
       ""},
      // A cell that a spreadsheet would run is written as text, once again.
      {"PC-05", "clear", "no-installation-record", "2026-12-02T08:00:00Z", "1", "", "",
       "'=HYPERLINK(\"x\")", "", "", "", ""},
      // Its end not known: no row since its last cd-release row read the record.
      {"PC-06", "impacted-earlier", "not-performed", "2026-12-05T08:00:00Z", "4",
       "2026-12-01T08:00:00Z", "2026-12-04T08:00:00Z", "L6", "", "32: In use.", "", ""},
  };
  const auto written = [&]() {
    const std::string csv = console.Contents(kCsv);
    EXPECT_EQ(csv.rfind(kUtf8ByteOrderMark, 0), 0u);
    return ReadCsv(std::string_view(csv).substr(3)).value_or(std::vector<CsvRow>{});
  };

  console.AddFile(kReport, kHead + rows);
  EXPECT_EQ(Run({"--summary", kReport, "--csv", kCsv}), 1);
  std::vector<CsvRow> expected = {header};
  expected.insert(expected.end(), reported.begin(), reported.end());
  EXPECT_EQ(written(), expected);

  // With a list: whether each was expected, and the one that never reported.
  console.AddFile(kList, "PC-01\r\npc-02\r\nPC-03\r\nPC-04\r\nPC-05\r\nPc-00\r\n");
  EXPECT_EQ(Run({"--summary", kReport, "--expect", kList, "--csv", kCsv}), 1);
  expected = {header, {"Pc-00", "missing", "", "", "", "", "", "", "", "", "yes", ""}};
  for (CsvRow row : reported) {
    row[10] = row[0] == "PC-06" ? "no" : "yes";
    expected.push_back(row);
  }
  EXPECT_EQ(written(), expected);
  EXPECT_EQ(console.Files(), (std::vector<std::string>{kCsv, kList, kReport}));
}

TEST_F(SummaryTest, TheComputerCsvReplacesOnlyItsOwnKindInOneStep) {
  constexpr char kCsv[] = "C:\\Reports\\computers.csv";
  const std::string report = kHead + Row("PC-01", "other-release");
  const std::string ours = std::string(kUtf8ByteOrderMark) +
                           "computer,status,answer,time,runs,first_cd_release,last_cd_release,"
                           "layout_file,matched_line,error,expected,cd_release_ended\r\n"
                           "OLD,clear\r\n";
  // As 1.5.0 and 1.6.0 wrote it, a column fewer: still ours.
  const std::string before17 = std::string(kUtf8ByteOrderMark) +
                               "computer,status,answer,time,runs,first_cd_release,"
                               "last_cd_release,layout_file,matched_line,error,expected\r\n"
                               "OLD,clear\r\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // at kCsv
    Args args;
    win::DWORD moveError;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a new file", std::nullopt, {"--csv", kCsv}, 0, 0, ""},
      {"over a CSV of ours, with a page", ours, {"--csv", kCsv, "--html", kPage}, 0, 0, ""},
      {"over a CSV of ours before 1.7.0", before17, {"--csv", kCsv}, 0, 0, ""},
      {"over a CSV that only begins as ours",
       std::string(kUtf8ByteOrderMark) + "computer,status,answer,time\r\n",
       {"--csv", kCsv},
       0,
       3,
       "is not a CSV written by this program"},
      {"over a spreadsheet of someone's",
       std::string("computer,owner\r\nPC-01,Ann\r\n"),
       {"--csv", kCsv},
       0,
       3,
       "exists and is not a CSV written by this program; it was left"},
      {"over a CSV of ours cut short",
       ours.substr(0, 30),
       {"--csv", kCsv},
       0,
       3,
       "is not a CSV written by this program"},
      {"over the report", std::nullopt, {"--csv", kReport}, 0, 3, "is also the report"},
      {"over the list",
       std::nullopt,
       {"--expect", kList, "--csv", "c:\\reports\\EXPECTED.txt"},
       0,
       3,
       "is also the list"},
      {"over the page", std::nullopt, {"--html", kPage, "--csv", kPage}, 0, 3, "is also the page"},
      {"the move refused",
       ours,
       {"--csv", kCsv},
       win::ERROR_ACCESS_DENIED,
       3,
       "could not be replaced (5"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, report);
    console.AddFile(kList, "PC-01\r\n");
    if (c.before) console.AddFile(kCsv, *c.before);
    console.moveError = c.moveError;
    Args args = {"--summary", kReport, "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.status) << c.name;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.name << ": " << Err();
    EXPECT_TRUE(Has("\"exitCode\":" + std::to_string(c.status) + "}")) << c.name << ": " << Out();
    EXPECT_EQ(console.Contents(kReport), report) << c.name;
    EXPECT_EQ(console.Contents(kList), "PC-01\r\n") << c.name;
    if (c.status == 0) {
      EXPECT_EQ(console.Contents(kCsv).rfind(ours.substr(0, ours.find("OLD")), 0), 0u) << c.name;
      EXPECT_EQ(console.Contents(kCsv).find("OLD"), std::string::npos) << c.name;
    } else if (c.before) {
      EXPECT_EQ(console.Contents(kCsv), *c.before) << c.name;
    }
    for (const std::string& file : console.Files()) {
      EXPECT_EQ(file.find(".tmp"), std::string::npos) << c.name << ": " << file;
    }
    EXPECT_EQ(console.OpenHandleCount(), 0) << c.name;
  }
  console = FakeConsoleServices();
  EXPECT_EQ(Run({"--csv", kCsv}), ExitUsage);
  EXPECT_NE(Err().find("option '--csv' needs '--summary'"), std::string::npos) << Err();
}

}  // namespace
}  // namespace kestrum::testing::summary_test
