#include "report/report_file.h"

#include <gtest/gtest.h>

#include <numeric>

#include "cli/cli.h"
#include "finding/csv_output.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::report_file_test {
namespace {

constexpr char kReport[] = "C:\\Reports\\cd.csv";
constexpr char kRow[] = "PC-07,2026-12-16T09:30:05Z,1.1.0,other-release,false,,,,\r\n";
const std::string kNewFile = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";

class ReportFileTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;

  ReportOutcome Append(const std::string& path = kReport) {
    const ReportOutcome outcome = AppendReportRow(console, path, kRow);
    EXPECT_EQ(console.OpenHandleCount(), 0) << "every handle closed";
    EXPECT_EQ(console.LockCount(), 0) << "the lock let go";
    EXPECT_EQ(outcome.written, outcome.message.empty()) << outcome.message;
    return outcome;
  }
  win::DWORD Waited() const {
    return std::accumulate(console.sleeps.begin(), console.sleeps.end(), win::DWORD{0});
  }
};

TEST_F(ReportFileTest, HeaderOnceThenOneRowPerRun) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::string header = std::string(kCsvHeader) + "\r\n";
  const Case cases[] = {
      {"new file", "", kNewFile + kRow},
      {"report with rows", kNewFile + kRow, kNewFile + kRow + kRow},
      {"header without byte-order mark", header, header + kRow},
      {"line feeds only", std::string(kCsvHeader) + "\nx\n",
       std::string(kCsvHeader) + "\nx\n" + kRow},
      {"last row cut short", kNewFile + "PC-01,20", kNewFile + "PC-01,20\r\n" + kRow},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    if (c.name != std::string("new file")) console.AddFile(kReport, c.before);
    EXPECT_TRUE(Append().written) << c.name;
    EXPECT_EQ(console.Contents(kReport), c.after) << c.name;
    EXPECT_TRUE(console.sleeps.empty()) << c.name;
  }
  // Other writers may read meanwhile, never write; the lock keeps out
  // other computers, whose opens a file server may not refuse. The writer
  // asks to read and append, never to overwrite.
  ASSERT_EQ(console.createFiles.size(), 1u);
  EXPECT_EQ(console.createFiles[0].access, win::FILE_READ_DATA | win::FILE_APPEND_DATA |
                                               win::FILE_READ_ATTRIBUTES | win::SYNCHRONIZE);
  EXPECT_EQ(console.createFiles[0].access & (win::GENERIC_WRITE | win::FILE_WRITE_DATA), 0u);
  EXPECT_EQ(console.createFiles[0].shareMode, win::FILE_SHARE_READ);
  EXPECT_EQ(console.createFiles[0].disposition, win::OPEN_ALWAYS);
  EXPECT_EQ(console.lockFlags,
            std::vector<win::DWORD>{win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY});

  // An empty file, made by someone else or left by a writer that gave up.
  console.AddFile(kReport, "");
  EXPECT_TRUE(Append().written);
  EXPECT_EQ(console.Contents(kReport), kNewFile + kRow);
}

TEST_F(ReportFileTest, ForeignFilesAndMissingFoldersAreNeverWritten) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"layout file", "walivnl\tCD\r\n"},
      {"header as a prefix only", std::string(kCsvHeader) + ",extra\r\n"},
      {"header cut short", std::string(kCsvHeader).substr(0, 20)},
      {"header without line end", kCsvHeader},
      {"byte-order mark alone", kUtf8ByteOrderMark},
      {"one byte", "c"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, c.bytes);
    const ReportOutcome outcome = Append();
    EXPECT_FALSE(outcome.written) << c.name;
    EXPECT_NE(outcome.message.find("left unchanged"), std::string::npos) << c.name;
    EXPECT_EQ(console.Contents(kReport), c.bytes) << c.name;
    EXPECT_EQ(std::count(console.calls.begin(), console.calls.end(), "WriteFile"), 0) << c.name;
  }

  console = FakeConsoleServices();
  const ReportOutcome missing = Append("C:\\Nowhere\\cd.csv");
  EXPECT_FALSE(missing.written);
  EXPECT_FALSE(console.Exists("C:\\Nowhere\\cd.csv"));
  EXPECT_EQ(missing.message,
            "the report 'C:\\Nowhere\\cd.csv' could not be opened (3: Path not found.).");
  EXPECT_TRUE(console.sleeps.empty()) << "only a busy file is waited for";

  EXPECT_FALSE(Append("C:\\Reports").written) << "a folder";
}

TEST_F(ReportFileTest, ABusyReportIsWaitedForUpToAMinute) {
  struct Case {
    const char* name;
    bool lock;           // another computer's byte-range lock, else an open without sharing
    win::DWORD busyFor;  // ms from now; 0: longer than the wait
    bool written;
  };
  const Case cases[] = {
      {"held open, let go after 5 s", false, 5000, true},
      {"locked, let go after 59 s", true, 59000, true},
      {"held open past a minute", false, 0, false},
      {"locked past a minute", true, 0, false},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, kNewFile);
    const win::DWORD until = c.busyFor == 0 ? 0 : console.tick + c.busyFor;
    if (c.lock)
      console.Lock(kReport, until);
    else
      console.HoldOpen(kReport, until);
    const ReportOutcome outcome = Append();
    EXPECT_EQ(outcome.written, c.written) << c.name;
    EXPECT_EQ(console.Contents(kReport), c.written ? kNewFile + kRow : kNewFile) << c.name;
    for (win::DWORD pause : console.sleeps) {
      EXPECT_GE(pause, kReportPauseMinMilliseconds) << c.name;
      EXPECT_LE(pause, kReportPauseMaxMilliseconds) << c.name;
    }
    if (c.written) {
      EXPECT_GE(Waited(), c.busyFor) << c.name;
      EXPECT_LT(Waited(), c.busyFor + kReportPauseMaxMilliseconds + 1) << c.name;
    } else {
      EXPECT_GE(Waited(), kReportWaitMilliseconds) << c.name;
      EXPECT_LE(Waited(), kReportWaitMilliseconds + kReportPauseMaxMilliseconds) << c.name;
      EXPECT_NE(outcome.message.find("stayed in use by another program for 60 seconds"),
                std::string::npos);
    }
  }
  // The pauses are not all alike, or writers that met once would meet again.
  EXPECT_GT(std::set<win::DWORD>(console.sleeps.begin(), console.sleeps.end()).size(), 10u);
}

TEST_F(ReportFileTest, AReportComputersMayOnlyAppendToIsWritten) {
  // The administrator made the report (empty, or a computer wrote it first)
  // and gave computers the rights to read and append only.
  for (const std::string& before : {std::string(), kNewFile + kRow, kNewFile + "PC-01,20"}) {
    console = FakeConsoleServices();
    console.AddFile(kReport, before);
    console.AppendOnly(kReport);
    EXPECT_TRUE(Append().written) << before;
    const std::string start = before.empty() ? kNewFile : before;
    const std::string end = before == kNewFile + "PC-01,20" ? "\r\n" : "";
    EXPECT_EQ(console.Contents(kReport), start + end + kRow) << before;
  }
}

TEST_F(ReportFileTest, AFailedWriteLeavesATornLineThatTheNextRowAndTheSummaryGetRight) {
  struct Case {
    const char* name;
    win::DWORD error;
    std::size_t bytesFirst;
  };
  const std::string quoted =
      "PC-08,2026-12-16T09:30:05Z,1.1.0,cd-release,true,\"C:\\A,B\\\",,,\r\n";
  const Case cases[] = {
      {"write refused", win::ERROR_DISK_FULL, 0},
      {"torn write", win::ERROR_DISK_FULL, 7},
      {"torn inside a quote", win::ERROR_DISK_FULL, 56},
      {"short write without an error", 0, 12},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kReport, kNewFile + kRow);
    console.AppendOnly(kReport);
    console.FailNextWrite(c.error, c.bytesFirst);
    const ReportOutcome failed = AppendReportRow(console, kReport, quoted);
    EXPECT_FALSE(failed.written) << c.name;
    EXPECT_NE(failed.message.find("stays, and a summary reads it as an unreadable line (112: Disk "
                                  "full.)"),
              std::string::npos)
        << c.name << ": " << failed.message;
    const std::string torn = quoted.substr(0, c.bytesFirst);
    EXPECT_EQ(console.Contents(kReport), kNewFile + kRow + torn) << c.name;

    // The next writer ends the torn line first; the summary reads its row
    // and every row before whole, and the torn line as unreadable.
    ASSERT_TRUE(Append().written) << c.name;
    const std::string report = console.Contents(kReport);
    EXPECT_EQ(report, kNewFile + kRow + torn + (torn.empty() ? "" : "\r\n") + kRow) << c.name;
    const int status = RunCli(console, {"--summary", kReport, "--json"});
    const std::string summary = console.PipeBytes(win::STD_OUTPUT_HANDLE);
    const auto has = [&](const std::string& part) {
      return summary.find(part) != std::string::npos;
    };
    EXPECT_TRUE(has(torn.empty() ? "\"rows\":2," : "\"rows\":3,")) << c.name << ": " << summary;
    EXPECT_TRUE(has("\"computers\":1,\"counts\":{\"cd-release\":0,\"other-release\":1,"))
        << c.name << ": " << summary;
    if (torn.empty()) {
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(has("\"unreadable\":[],")) << c.name << ": " << summary;
    } else {
      EXPECT_EQ(status, 2) << c.name << ": an unreadable row clears nobody";
      EXPECT_TRUE(has("\"unreadable\":[{\"file\":\"C:\\\\Reports\\\\cd.csv\",\"line\":3,"))
          << c.name << ": " << summary;
    }
  }
}

}  // namespace
}  // namespace kestrum::testing::report_file_test
