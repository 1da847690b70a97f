// The summary over many reports: which files a command line names and in
// what order, the folder of computers' own files (a row of another computer,
// a file that is no report), what the outputs say of the files, and where
// the page and the CSV may not go.
#include "summary/report_set.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "report/report_format.h"
#include "report/report_wait.h"
#include "summary/fleet_csv.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::report_set_test {
namespace {

using Args = std::vector<std::string>;

const std::string kHead = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";

std::string Row(const std::string& computer, const std::string& answer,
                const std::string& time = "2026-12-10T08:00:00Z") {
  return computer + "," + time + ",1.4.0," + answer + ",,E,L,,\r\n";
}

class ReportSetTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;

  int Run(const Args& args) { return RunCli(console, args); }
  std::string Out() const { return console.PipeBytes(win::STD_OUTPUT_HANDLE); }
  std::string Err() const { return console.PipeBytes(win::STD_ERROR_HANDLE); }
  bool Has(const std::string& text) const { return Out().find(text) != std::string::npos; }

  // C:\Reports: computers' own files beside other files; C:\Sites: two
  // shared reports of sites.
  void SeedFolders() {
    console.AddFolder("C:\\Reports\\old");
    console.AddFile("C:\\Reports\\old\\PC-05.csv", kHead + Row("PC-05", "cd-release"));
    console.AddFile("C:\\Reports\\PC-02.csv", kHead + Row("PC-02", "other-release"));
    console.AddFile("C:\\Reports\\pc-01.csv", kHead + Row("PC-01", "other-release"));
    console.AddFile("C:\\Reports\\PC-10.CSV", kHead + Row("pc-10.corp.example", "other-release"));
    console.AddFile("C:\\Reports\\readme.txt", "not read");
    console.AddFolder("C:\\Sites");
    console.AddFile("C:\\Sites\\north.csv", kHead + Row("PC-21", "other-release"));
    console.AddFile("C:\\Sites\\south.csv", kHead + Row("PC-22", "other-release"));
    console.AddFile("C:\\Sites\\readme.txt", "not read");
  }
};

TEST_F(ReportSetTest, PathsBecomeFilesInOrderEachOnce) {
  SeedFolders();
  console.AddFolder("C:\\Locked");
  console.Unlistable("C:\\Locked");
  struct Case {
    const char* name;
    Args paths;
    std::vector<std::string> files;  // path, [owner] for a computer's own, * when listed
    const char* message;
  };
  const std::vector<std::string> folder = {"C:\\Reports\\pc-01.csv [PC-01]*",
                                           "C:\\Reports\\PC-02.csv [PC-02]*",
                                           "C:\\Reports\\PC-10.CSV [PC-10]*"};
  const Case cases[] = {
      {"a folder, by name without regard to case", {"C:\\Reports"}, folder, ""},
      {"a folder ending in a separator", {"C:\\Reports\\"}, folder, ""},
      {"a file as given, found or not",
       {"C:\\Sites\\north.csv", "C:\\Sites\\gone.csv"},
       {"C:\\Sites\\north.csv", "C:\\Sites\\gone.csv"},
       ""},
      {"a pattern: shared reports",
       {"C:\\Sites\\*.csv"},
       {"C:\\Sites\\north.csv*", "C:\\Sites\\south.csv*"},
       ""},
      {"? is one character", {"C:\\Sites\\S?UTH.CSV"}, {"C:\\Sites\\south.csv*"}, ""},
      {"paths in the order given",
       {"C:\\Sites\\south.csv", "C:\\Reports\\PC-02.csv", "C:\\Sites\\north.csv"},
       {"C:\\Sites\\south.csv", "C:\\Reports\\PC-02.csv", "C:\\Sites\\north.csv"},
       ""},
      // The same path once; another spelling is told apart by its identity
      // as it is read (OneFileByTwoSpellingsIsReadOnce).
      {"the same file by pattern, by name and spelled otherwise",
       {"C:\\Sites\\*.csv", "C:\\Sites\\north.csv", "c:\\sites\\.\\NORTH.csv",
        "C:/Sites/south.csv"},
       {"C:\\Sites\\north.csv*", "C:\\Sites\\south.csv*", "c:\\sites\\.\\NORTH.csv"},
       ""},
      {"a file of a folder named first keeps being a shared report",
       {"C:\\Reports\\PC-02.csv", "C:\\Reports"},
       {"C:\\Reports\\PC-02.csv", "C:\\Reports\\pc-01.csv [PC-01]*",
        "C:\\Reports\\PC-10.CSV [PC-10]*"},
       ""},
      {"a missing folder",
       {"C:\\Sites\\north.csv", "C:\\Missing\\"},
       {},
       "the folder 'C:\\Missing\\' could not be found"},
      {"a pattern without a match",
       {"C:\\Sites\\*.xls"},
       {},
       "no file matches 'C:\\Sites\\*.xls'."},
      {"a pattern in a missing folder",
       {"C:\\Missing\\*.csv"},
       {},
       "the folder of 'C:\\Missing\\*.csv' could not be listed"},
      {"a folder that cannot be listed",
       {"C:\\Locked"},
       {},
       "the folder 'C:\\Locked' could not be listed (5: Access denied.)."},
  };
  for (const Case& c : cases) {
    const ReportSet set = ResolveReports(console, c.paths);
    std::vector<std::string> files;
    for (const ReportFile& file : set.files) {
      files.push_back(file.path + (file.computer ? " [" + *file.computer + "]" : "") +
                      (file.listed ? "*" : ""));
    }
    EXPECT_EQ(files, c.files) << c.name;
    EXPECT_EQ(set.message.find(c.message), 0u) << c.name << ": " << set.message;
    EXPECT_EQ(set.message.empty(), c.message[0] == '\0') << c.name;
    EXPECT_EQ(console.OpenFindCount(), 0) << c.name << ": every listing closed";
  }
}

TEST_F(ReportSetTest, AFolderReadsEachComputerFromItsOwnFileOnly) {
  console.AddFolder("C:\\Reports");
  console.AddFile("C:\\Reports\\PC-01.csv", kHead + Row("PC-01", "cd-release"));
  // Another computer's file that clears PC-01 and speaks for PC-03.
  console.AddFile("C:\\Reports\\PC-02.csv",
                  kHead + Row("PC-02", "other-release") +
                      Row("PC-01", "other-release", "2026-12-11T08:00:00Z") +
                      Row("pc-03.corp", "other-release"));
  console.AddFile("C:\\Reports\\notes.csv", "name,phone\r\nAnn,555\r\n");
  console.AddFile("C:\\Reports\\computers.csv", ComputerCsvStart() + "PC-01,impacted\r\n");
  console.AddFile("C:\\Reports\\cut.csv", kHead.substr(0, 12));
  console.AddFile("C:\\Reports\\empty.csv", "");
  console.AddVanishing("C:\\Reports\\PC-09.csv");

  EXPECT_EQ(Run({"--summary", "C:\\Reports", "--json"}), 1);
  EXPECT_TRUE(
      Has("\"report\":\"C:\\\\Reports\",\"reports\":3,\"rows\":4,\"unreadableRows\":2,"
          "\"computers\":2,"))
      << Out();
  EXPECT_TRUE(Has("\"impacted\":[{\"computer\":\"PC-01\",")) << "the forged row cleared nobody";
  EXPECT_TRUE(Has(
      "\"unreadable\":["
      "{\"file\":\"C:\\\\Reports\\\\PC-02.csv\",\"line\":3,\"reason\":\"row of another computer\"},"
      "{\"file\":\"C:\\\\Reports\\\\PC-02.csv\",\"line\":4,\"reason\":\"row of another "
      "computer\"}],"
      "\"unreadableFiles\":["
      "{\"path\":\"C:\\\\Reports\\\\computers.csv\",\"reason\":\"is not a report of this program "
      "(it does not begin with the header line).\"},"
      "{\"path\":\"C:\\\\Reports\\\\cut.csv\",\"reason\":\"is not a report of this program (it "
      "does not begin with the header line).\"},"
      "{\"path\":\"C:\\\\Reports\\\\notes.csv\",\"reason\":\"is not a report of this program (it "
      "does not begin with the header line).\"},"
      "{\"path\":\"C:\\\\Reports\\\\PC-09.csv\",\"reason\":\"could not be opened (2).\"}],"
      "\"rights\":[],\"cdReleaseNotCounted\":[],\"days\":"))
      << Out();
  EXPECT_EQ(Err(), "");
  for (const auto& call : console.createFiles) {
    // The files read, and the folder's rights read.
    EXPECT_EQ(call.access, call.path == "C:\\Reports" ? win::READ_CONTROL
                                                      : win::GENERIC_READ | win::READ_CONTROL)
        << call.path << ": only ever read";
  }
  EXPECT_EQ(console.OpenHandleCount(), 0);

  // With no computer impacted, an unreadable file leaves the fleet not complete.
  console = FakeConsoleServices();
  console.AddFolder("C:\\Reports");
  console.AddFile("C:\\Reports\\PC-01.csv", kHead + Row("PC-01", "other-release"));
  console.AddFile("C:\\Reports\\notes.csv", "name,phone\r\n");
  EXPECT_EQ(Run({"--summary", "C:\\Reports\\"}), 2);
  EXPECT_TRUE(
      Has("Not complete: no computer is impacted so far, but 1 file could not be read as "
          "a report.\r\n"))
      << Out();
  EXPECT_TRUE(Has("Files:       1 report read, 1 file could not be read\r\n")) << Out();
  EXPECT_TRUE(
      Has("Files that could not be read as reports (the first 1 of 1):\r\n"
          "  C:\\Reports\\notes.csv is not a report of this program"))
      << Out();
}

TEST_F(ReportSetTest, SharedReportsTogetherAreOneFleetInTheOrderGiven) {
  SeedFolders();
  // A site's report with a computer of its own, and a later row of PC-01's
  // there: its last row in the order read counts.
  console.AddFile("C:\\Sites\\north.csv", kHead + Row("PC-21", "cd-release") +
                                              Row("PC-01", "cd-release") + "PC-21,broken\r\n");
  EXPECT_EQ(Run({"--summary", "C:\\Reports", "C:\\Sites\\north.csv"}), 1);
  EXPECT_TRUE(Has("Files:       4 reports read\r\n")) << Out();
  EXPECT_TRUE(Has("IMPACTED: 2 computers have")) << Out();
  EXPECT_TRUE(
      Has("Rows that could not be read (file, line, reason; the first 1 of 1):\r\n"
          "  C:\\Sites\\north.csv, line 4: wrong number of fields\r\n"))
      << Out();

  console = FakeConsoleServices();
  SeedFolders();
  console.AddFile("C:\\Sites\\north.csv", kHead + Row("PC-01", "cd-release"));
  EXPECT_EQ(Run({"--summary", "C:\\Sites\\north.csv", "C:\\Reports"}), 1)
      << "PC-01's own later row does not clear it: it had the CD release";
  EXPECT_TRUE(Has("Impacted earlier")) << Out();
}

TEST_F(ReportSetTest, NeitherPageNorCsvGoesWhereASummaryReads) {
  struct Case {
    const char* name;
    Args args;
    const char* written;  // the file asked for, or nullptr when refused
    const char* message;
  };
  const Case cases[] = {
      {"CSV into the folder",
       {"C:\\Reports", "--csv", "C:\\Reports\\computers.csv"},
       nullptr,
       "the CSV 'C:\\Reports\\computers.csv' would be in the folder of reports 'C:\\Reports'"},
      {"page into the folder, spelled otherwise",
       {"C:\\Reports\\", "--html", "C:\\Out\\..\\reports\\fleet.html"},
       nullptr,
       "would be in the folder of reports"},
      {"CSV matching the pattern",
       {"C:\\Sites\\*.csv", "--csv", "C:\\Sites\\all.csv"},
       nullptr,
       "matches the reports' pattern '*.csv'"},
      {"CSV over a report matched",
       {"C:\\Sites\\n*", "--csv", "C:\\Sites\\north.csv"},
       nullptr,
       "is also the report 'C:\\Sites\\north.csv' being summarised"},
      {"beside a pattern, not matching it",
       {"C:\\Sites\\*.csv", "--csv", "C:\\Sites\\all.txt"},
       "C:\\Sites\\all.txt",
       ""},
      {"elsewhere",
       {"C:\\Reports", "--csv", "C:\\Out\\computers.csv"},
       "C:\\Out\\computers.csv",
       ""},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    SeedFolders();
    console.AddFolder("C:\\Out");
    Args args = {"--summary"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string target = c.args.back();
    const bool existed = console.Exists(target);
    const std::string before = existed ? console.Contents(target) : "";
    const int status = Run(args);
    EXPECT_EQ(status, c.written ? 0 : 3) << c.name << ": " << Err();
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.name << ": " << Err();
    EXPECT_TRUE(Has("Not impacted: none of the")) << c.name << ": the summary is printed";
    if (c.written) {
      EXPECT_TRUE(console.Exists(c.written)) << c.name;
    } else {
      EXPECT_EQ(console.Exists(target), existed) << c.name;
      if (existed) {
        EXPECT_EQ(console.Contents(target), before) << c.name;
      }
    }
  }
}

TEST_F(ReportSetTest, PathsThatGiveNoReportsStopTheSummary) {
  SeedFolders();
  struct Case {
    Args paths;
    const char* message;
  };
  const Case cases[] = {
      {{"C:\\Reports", "C:\\Sites\\gone.csv"},
       "the report 'C:\\Sites\\gone.csv' could not be opened"},
      {{"C:\\Gone\\"}, "the folder 'C:\\Gone\\' could not be found"},
      {{"C:\\Sites\\*.xlsx"}, "no file matches 'C:\\Sites\\*.xlsx'."},
      {{"C:\\Sites\\readme.txt"},
       "the report 'C:\\Sites\\readme.txt' is not a report of this program"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    SeedFolders();
    Args args = {"--summary"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    EXPECT_EQ(Run(args), 3) << c.message;
    EXPECT_EQ(Err().find(std::string("kestrum-cli: ") + c.message), 0u) << Err();
    EXPECT_EQ(Out(), "") << c.message;
  }
}

TEST_F(ReportSetTest, AFileHeldByItsWriterIsWaitedForAndTheOthersStillRead) {
  console.AddFolder("C:\\Reports");
  console.AddFile("C:\\Reports\\PC-01.csv", kHead + Row("PC-01", "other-release"));
  console.AddFile("C:\\Reports\\PC-02.csv", kHead + Row("PC-02", "other-release"));
  console.AddFile("C:\\Reports\\PC-03.csv", kHead + Row("PC-03", "other-release"));
  console.AddFile("C:\\Reports\\PC-04.csv", kHead + Row("PC-04", "other-release"));
  console.Lock("C:\\Reports\\PC-01.csv", console.tick + 2000);  // a writer, briefly
  console.Lock("C:\\Reports\\PC-02.csv");                       // a writer that never lets go
  console.HoldOpen("C:\\Reports\\PC-03.csv");                   // held without sharing
  EXPECT_EQ(Run({"--summary", "C:\\Reports", "--json"}), 2);
  EXPECT_TRUE(Has("\"reports\":2,")) << Out();
  const std::string busy =
      "\"reason\":\"was still in use by others when the summary's wait of 60 seconds was spent; "
      "it was not read.\"}";
  EXPECT_TRUE(Has("\"unreadableFiles\":[{\"path\":\"C:\\\\Reports\\\\PC-02.csv\"," + busy +
                  ",{\"path\":\"C:\\\\Reports\\\\PC-03.csv\"," + busy + "]"))
      << Out();
  const win::DWORD waited =
      std::accumulate(console.sleeps.begin(), console.sleeps.end(), win::DWORD{0});
  EXPECT_GE(waited, 60000u);
  EXPECT_LT(waited, 60000u + kReportPauseMaxMilliseconds)
      << "one minute for the run, however many files are held";
  EXPECT_EQ(console.OpenHandleCount(), 0);
  EXPECT_EQ(console.LockCount(), 0);
}

TEST_F(ReportSetTest, TheWaitStartsAtTheFirstFileInUseNotAtTheStart) {
  // A slow share: reading the first files spends 90 s of the clock, and a
  // file a writer holds for two seconds after them is still waited for.
  console.AddFolder("C:\\Reports");
  for (const char* name : {"PC-01", "PC-02", "PC-03"}) {
    console.AddFile(std::string("C:\\Reports\\") + name + ".csv",
                    kHead + Row(name, "other-release"));
  }
  console.ticksPerRead = 30000;
  console.Lock("C:\\Reports\\PC-03.csv", console.tick + 100000);
  EXPECT_EQ(Run({"--summary", "C:\\Reports", "--json"}), 0) << Out();
  EXPECT_TRUE(Has("\"reports\":3,")) << Out();
}

TEST_F(ReportSetTest, AFolderFileIsItsComputersOnlyByTheComputersNameAlone) {
  // PC-07's own file says clear; a copy beside it says impacted. Only a
  // file named for the computer alone may set its answer.
  struct Case {
    const char* name;
    const char* file;  // beside PC-07.csv, holding a cd-release row of PC-07
    int status;
    const char* unreadable;  // what the summary says of it
  };
  const Case cases[] = {
      {"a backup", "PC-07.old.csv", 2,
       "\"unreadableFiles\":[{\"path\":\"C:\\\\Reports\\\\PC-07.old.csv\",\"reason\":\"is not a "
       "computer's own report (its name has more than a computer name); its rows were not "
       "counted.\"}]"},
      {"a dotted name", "PC-07.corp.example.csv", 2, "its name has more than a computer name"},
      {"Explorer's copy", "PC-07 - Copy.csv", 2,
       "\"unreadable\":[{\"file\":\"C:\\\\Reports\\\\PC-07 - Copy.csv\",\"line\":2,"
       "\"reason\":\"row of another computer\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    console.AddFile("C:\\Reports\\PC-07.csv", kHead + Row("PC-07", "other-release"));
    console.AddFile(std::string("C:\\Reports\\") + c.file, kHead + Row("PC-07", "cd-release"));
    EXPECT_EQ(Run({"--summary", "C:\\Reports\\", "--json"}), c.status);
    EXPECT_TRUE(Has("\"impacted\":[],\"impactedEarlier\":[]")) << Out();
    EXPECT_TRUE(Has(c.unreadable)) << Out();
  }
  // The extension in any case is still the computer's own file.
  console = FakeConsoleServices();
  console.AddFile("C:\\Reports\\pc-07.CSV", kHead + Row("PC-07", "cd-release"));
  EXPECT_EQ(Run({"--summary", "C:\\Reports\\", "--json"}), 1);
  EXPECT_TRUE(Has("\"impacted\":[{\"computer\":\"PC-07\"")) << Out();
  EXPECT_TRUE(Has("\"unreadable\":[],\"unreadableFiles\":[]")) << Out();
}

TEST_F(ReportSetTest, AFileThatFailsHalfwayCountsNoneOfItsRows) {
  // Its first block says PC-01 and PC-100 on are impacted; its read fails
  // after it. Neither computer's answer is taken from it, nor its unreadable
  // row, nor its computers, nor its days.
  console.AddFolder("C:\\Sites");
  console.AddFile("C:\\Sites\\a.csv", kHead + Row("PC-01", "other-release"));
  std::string bad = kHead + Row("PC-01", "cd-release") + "torn\r\n";
  for (int i = 0; bad.size() < 1200000; ++i) {
    bad += Row("PC-" + std::to_string(100 + i % 50), "cd-release", "2026-12-11T08:00:00Z");
  }
  console.AddFile("C:\\Sites\\b.csv", bad);
  console.FailReadAt("C:\\Sites\\b.csv", 1100000, win::ERROR_READ_FAULT);
  EXPECT_EQ(Run({"--summary", "C:\\Sites\\*.csv", "--json"}), 2);
  EXPECT_TRUE(Has("\"rows\":1,\"unreadableRows\":0,\"computers\":1,")) << Out().substr(0, 400);
  EXPECT_TRUE(Has("\"impacted\":[],\"impactedEarlier\":[]")) << Out().substr(0, 400);
  EXPECT_TRUE(
      Has("\"unreadableFiles\":[{\"path\":\"C:\\\\Sites\\\\b.csv\",\"reason\":\"could not "
          "be read (30"))
      << Out();
  EXPECT_TRUE(Has("\"days\":[{\"date\":\"2026-12-10\",\"computers\":1,")) << Out();
  EXPECT_FALSE(Has("2026-12-11")) << Out();
}

TEST_F(ReportSetTest, OneFileByTwoSpellingsIsReadOnce) {
  // Paths that differ as text but reach one file: its rows count once, as
  // the kind of report it was first met as; the page may not replace it.
  struct Case {
    const char* name;
    const char* file;   // seeded
    const char* alias;  // another path to it
    Args args;
    const char* counts;  // in the JSON
  };
  const Case cases[] = {
      {"a short name",
       "C:\\Reports\\site.csv",
       "C:\\REPORT~1\\site.csv",
       {"C:\\Reports\\site.csv", "C:\\REPORT~1\\site.csv"},
       "\"reports\":1,\"rows\":2,"},
      {"a \\\\?\\ path",
       "C:\\Reports\\site.csv",
       "\\\\?\\C:\\Reports\\site.csv",
       {"\\\\?\\C:\\Reports\\site.csv", "C:\\Reports\\site.csv"},
       "\"reports\":1,\"rows\":2,"},
      {"a mapped drive and its share",
       "\\\\fileserver\\reports\\site.csv",
       "R:\\site.csv",
       {"\\\\fileserver\\reports\\site.csv", "R:\\site.csv"},
       "\"reports\":1,\"rows\":2,"},
      {"a non-ASCII letter in another case",
       "C:\\Reports\\\xC3\x9C"
       "bersee.csv",
       "C:\\Reports\\\xC3\xBC"
       "bersee.csv",
       {"C:\\Reports\\\xC3\x9C"
        "bersee.csv",
        "C:\\Reports\\\xC3\xBC"
        "bersee.csv"},
       "\"reports\":1,\"rows\":2,"},
      // Met first in the folder, as PC-07's own file: its row of PC-01 stays
      // unreadable when the same file is named again as a shared report.
      {"a folder's file named again",
       "C:\\Reports\\PC-07.csv",
       "\\\\?\\C:\\Reports\\PC-07.csv",
       {"C:\\Reports\\", "\\\\?\\C:\\Reports\\PC-07.csv"},
       "\"reports\":1,\"rows\":2,\"unreadableRows\":1,"},
  };
  for (const Case& c : cases)
    for (const bool beforeWindows8 : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(beforeWindows8 ? "the old index" : "FileIdInfo");
      console = FakeConsoleServices();
      console.noFileIdInfo = beforeWindows8;
      console.AddFolder("R:");
      console.AddFile(c.file,
                      kHead + Row("PC-07", "other-release") + Row("PC-01", "other-release"));
      console.AddAlias(c.alias, c.file);
      Args args = {"--summary"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back("--json");
      EXPECT_NE(Run(args), 1);
      EXPECT_TRUE(Has(c.counts)) << Out().substr(0, 300);
      EXPECT_TRUE(Has("\"unreadableFiles\":[]")) << Out();
      // Nor may the CSV of computers replace it by the spelling not read.
      console.AddFolder("C:\\REPORT~1");
      const std::string other = c.args[0] == c.alias ? c.file : c.alias;
      EXPECT_EQ(Run({"--summary", c.args[0], "--csv", other}), 3);
      EXPECT_NE(Err().find("' is also the report '"), std::string::npos) << Err();
      EXPECT_EQ(console.Contents(c.file).substr(0, kHead.size()), kHead);
    }
}

TEST_F(ReportSetTest, EachFileIsReadOnceByItsIdentityAndEveryOtherFileIsRead) {
  // PC-21 was impacted (north), then clear (south): read in name order, a
  // file read twice would bring its cd-release row back as the latest.
  struct Case {
    const char* name;
    void (*seed)(FakeConsoleServices&);
    Args paths;
    int status;
    const char* json;  // in the JSON
  };
  const Case cases[] = {
      {"a hard link under one pattern",
       [](FakeConsoleServices& c) {
         c.AddHardLink("C:\\Sites\\zz-copy.csv", "C:\\Sites\\north.csv");
       },
       {"C:\\Sites\\*.csv"},
       1,
       "\"reports\":2,\"rows\":2,\"unreadableRows\":0,\"computers\":1,\"counts\":{\"cd-release\":"
       "0,"},
      // PC-20.csv, a link to PC-21's file, sorts first: read as PC-20's, its
      // row of PC-21 unreadable there, it must not hide PC-21's own file.
      {"a hard link in a folder of computers' own files",
       [](FakeConsoleServices& c) {
         c.AddFolder("C:\\Reports");
         c.AddFile("C:\\Reports\\PC-21.csv", kHead + Row("PC-21", "other-release"));
         c.AddHardLink("C:\\Reports\\PC-20.csv", "C:\\Reports\\PC-21.csv");
       },
       {"C:\\Reports"},
       2,
       "\"reports\":2,\"rows\":2,\"unreadableRows\":1,\"computers\":1,"},
      // Two files on a share that tells case apart: both PC-21's, both read.
      {"names that differ only in case",
       [](FakeConsoleServices& c) {
         c.AddFolder("C:\\Reports");
         c.AddFile("C:\\Reports\\PC-21.csv", kHead + Row("PC-21", "other-release"));
         c.AddFile("C:\\Reports\\pc-21.csv", kHead + Row("PC-21", "cd-release"));
       },
       {"C:\\Reports"},
       1,
       "\"reports\":2,\"rows\":2,\"unreadableRows\":0,\"computers\":1,\"counts\":{\"cd-release\":"
       "1,"},
      // ReFS and some servers give one 64-bit index to different files: the
      // 128-bit id tells them apart.
      {"two files with one 64-bit index",
       [](FakeConsoleServices& c) { c.ShareIndex("C:\\Sites\\south.csv", "C:\\Sites\\north.csv"); },
       {"C:\\Sites\\*.csv"},
       1,
       "\"reports\":2,\"rows\":2,"},
      // Read, but whether it was read twice cannot be proven: named.
      {"a file the system cannot identify",
       [](FakeConsoleServices& c) { c.UnknownIndex("C:\\Sites\\south.csv", true); },
       {"C:\\Sites\\*.csv"},
       1,
       "\"rights\":[{\"path\":\"C:\\\\Sites\\\\south.csv\",\"accounts\":[],\"error\":\"the system "
       "could not say which file it is, so whether it was also read by another name is not "
       "known.\"}]"},
      {"a file known by its 128-bit id alone",
       [](FakeConsoleServices& c) {
         c.UnknownIndex("C:\\Sites\\north.csv");
         c.AddHardLink("C:\\Sites\\zz-copy.csv", "C:\\Sites\\north.csv");
       },
       {"C:\\Sites\\*.csv"},
       1,
       "\"reports\":2,\"rows\":2,\"unreadableRows\":0,\"computers\":1,\"counts\":{\"cd-release\":"
       "0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    console.AddFolder("C:\\Sites");
    console.AddFile("C:\\Sites\\north.csv", kHead + Row("PC-21", "cd-release"));
    console.AddFile("C:\\Sites\\south.csv",
                    kHead + Row("PC-21", "other-release", "2026-12-11T08:00:00Z"));
    c.seed(console);
    Args args = {"--summary"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    args.push_back("--json");
    EXPECT_EQ(Run(args), c.status) << Out();
    EXPECT_TRUE(Has(c.json)) << Out();
    EXPECT_EQ(console.OpenHandleCount(), 0);
  }
}

TEST_F(ReportSetTest, ANamedFileThatFailsHalfwayEndsTheSummary) {
  // After a folder read whole: the named file's read fails after its first
  // block; nothing is printed, and the file after it is never opened.
  console.AddFile("C:\\Reports\\PC-01.csv", kHead + Row("PC-01", "cd-release"));
  console.AddFolder("C:\\Sites");
  std::string big = kHead;
  for (int i = 0; i < 3000; ++i) big += Row("PC-" + std::to_string(100 + i % 50), "not-performed");
  console.AddFile("C:\\Sites\\bad.csv", big);
  console.FailReadAt("C:\\Sites\\bad.csv", 70000, win::ERROR_READ_FAULT);
  console.AddFile("C:\\Sites\\after.csv", kHead + Row("PC-99", "cd-release"));
  EXPECT_EQ(Run({"--summary", "C:\\Reports", "C:\\Sites\\bad.csv", "C:\\Sites\\after.csv"}), 3);
  EXPECT_EQ(Out(), "");
  EXPECT_NE(Err().find("the report 'C:\\Sites\\bad.csv' could not be read (30"), std::string::npos)
      << Err();
  for (const auto& call : console.createFiles) EXPECT_NE(call.path, "C:\\Sites\\after.csv");
  EXPECT_EQ(console.OpenHandleCount(), 0);
  EXPECT_EQ(console.LockCount(), 0);
}

}  // namespace
}  // namespace kestrum::testing::report_set_test
