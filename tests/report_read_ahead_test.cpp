// Reports read ahead on a thread of their own: the rows, their lines, the
// files' ends and how each reading ended are exactly those of reading on
// one thread, whatever the block size; a failure ends the reading where it
// must; and no thread, event or file is left behind. These tests run real
// threads over the fake files, so they also run under ThreadSanitizer.
#include "report/report_read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_format.h"
#include "tests/fake_console_services.h"

namespace kestrum::testing {
namespace {

const std::string kHead = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";

std::string Row(int number, const std::string& answer = "other-release") {
  return "PC-" + std::to_string(number) + ",2026-12-10T08:00:00Z,1.5.0," + answer +
         ",false,C:\\Program Files\\Varnelle,L" + std::to_string(number % 7) + ",,\r\n";
}

// A report of every kind of row: plain ones, quoted ones across lines,
// text marked for a spreadsheet, unreadable ones, and a last row cut short.
std::string MixedReport(int rows) {
  std::string text = kHead;
  for (int i = 0; i < rows; ++i) {
    switch (i % 11) {
      case 3:
        text += "PC-" + std::to_string(i) +
                ",2026-12-10T08:00:00Z,1.5.0,cd-release,true,\"C:\\a,b\",\"two\r\nlines\",'=1,\r\n";
        break;
      case 7:
        text += "broken,row\r\n";
        break;
      case 9:
        text += "'-PC,2026-12-10T08:00:00Z,1.5.0,other-release,false,'+E,'@L,,'=x\n";
        break;
      default:
        text += Row(i, i % 2 ? "other-release" : "not-performed");
    }
  }
  return text + "PC-last,2026";
}

// Every row and unreadable row as a line of text.
struct Events final : ReportRows {
  void AddRow(std::size_t line, const ReportRowReader::Fields& fields) override {
    std::string event = std::to_string(line);
    for (const auto& field : fields) event += "|" + std::string(field);
    all.push_back(event);
  }
  void AddUnreadable(std::size_t line, const char* reason) override {
    all.push_back(std::to_string(line) + " " + reason);
  }
  std::vector<std::string>& all;
  explicit Events(std::vector<std::string>& events) : all(events) {}
};

struct Reading {
  std::vector<std::string> events;
  int openHandles = 0, openSignals = 0;
  bool threaded = false;
};

// Every file in turn, as the summary takes them, until one marked last fails.
Reading ReadAll(FakeConsoleServices& console, const std::vector<std::string>& paths,
                std::size_t blockBytes, bool threaded, const std::vector<bool>& last = {}) {
  Reading reading;
  {
    std::vector<ReportToRead> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      files.push_back({&paths[i], last.empty() || last[i]});
    }
    FilesMet met;
    ReportReadAhead ahead(console, files, &met, blockBytes, threaded);
    reading.threaded = ahead.Threaded();
    Events events(reading.events);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const ReportReadOutcome outcome = ahead.ReadNext(events);
      reading.events.push_back("end " + paths[i] + " " + (outcome.read ? "read" : outcome.message));
      if (!outcome.read && files[i].failureEndsReading) break;
    }
  }
  reading.openHandles = console.OpenHandleCount();
  reading.openSignals = console.OpenSignalCount();
  return reading;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  // Folder-like small files, a large mixed one, an empty one, a sheet, and
  // one gone by the time it is opened.
  std::vector<std::string> Seed(FakeConsoleServices& console) {
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
      paths.push_back("C:\\Reports\\PC-" + std::to_string(i) + ".csv");
      console.AddFile(paths.back(), kHead + Row(i) + Row(i, "cd-release"));
    }
    paths.insert(paths.begin() + 5, "C:\\Reports\\big.csv");
    console.AddFile("C:\\Reports\\big.csv", MixedReport(3000));
    paths.insert(paths.begin() + 9, "C:\\Reports\\empty.csv");
    console.AddFile("C:\\Reports\\empty.csv", "");
    paths.insert(paths.begin() + 12, "C:\\Reports\\sheet.csv");
    console.AddFile("C:\\Reports\\sheet.csv", "name,value\r\n");
    paths.insert(paths.begin() + 20, "C:\\Reports\\gone.csv");
    console.AddVanishing("C:\\Reports\\gone.csv");
    return paths;
  }
};

TEST_F(ReadAheadTest, SameRowsAndEndsAsOneThreadWhateverTheBlocks) {
  FakeConsoleServices plainConsole;
  const auto paths = Seed(plainConsole);
  const Reading plain = ReadAll(plainConsole, paths, kReportBlockBytes, false,
                                std::vector<bool>(paths.size(), false));
  ASSERT_FALSE(plain.threaded);
  ASSERT_GT(plain.events.size(), 3000u);
  for (const std::size_t block : {kReportStartBytes, std::size_t{100}, std::size_t{4096},
                                  std::size_t{65536}, kReportBlockBytes}) {
    SCOPED_TRACE(block);
    FakeConsoleServices console;
    console.threads = true;
    Seed(console);
    const Reading ahead =
        ReadAll(console, paths, block, true, std::vector<bool>(paths.size(), false));
    EXPECT_TRUE(ahead.threaded);
    EXPECT_EQ(ahead.events, plain.events);
    EXPECT_EQ(ahead.openHandles, 0);
    EXPECT_EQ(ahead.openSignals, 0);
  }
}

TEST_F(ReadAheadTest, WithoutAThreadReadsOnTheCallersThread) {
  FakeConsoleServices console;  // threads stay off: CreateThread fails
  console.AddFile("C:\\Reports\\a.csv", kHead + Row(1));
  const Reading reading = ReadAll(console, {"C:\\Reports\\a.csv"}, kReportBlockBytes, true);
  EXPECT_FALSE(reading.threaded);
  EXPECT_EQ(reading.events,
            (std::vector<std::string>{"2|PC-1|2026-12-10T08:00:00Z|1.5.0|other-release|false|"
                                      "C:\\Program Files\\Varnelle|L1||",
                                      "end C:\\Reports\\a.csv read"}));
  EXPECT_EQ(console.OpenSignalCount(), 0);
}

TEST_F(ReadAheadTest, AFailedReadEndsTheReadingAsOnOneThread) {
  // A read error halfway through a named report: its rows so far, then its
  // message, and the files after it never opened.
  const auto seed = [](FakeConsoleServices& console) {
    console.AddFile("C:\\Reports\\a.csv", MixedReport(2000));
    console.FailReadAt("C:\\Reports\\a.csv", 40000, win::ERROR_READ_FAULT);
    console.AddFile("C:\\Reports\\b.csv", kHead + Row(1));
  };
  const std::vector<std::string> paths = {"C:\\Reports\\a.csv", "C:\\Reports\\b.csv"};
  FakeConsoleServices plainConsole;
  seed(plainConsole);
  const Reading plain = ReadAll(plainConsole, paths, 4096, false);
  ASSERT_NE(plain.events.back().find("could not be read (30"), std::string::npos)
      << plain.events.back();
  FakeConsoleServices console;
  console.threads = true;
  seed(console);
  const Reading ahead = ReadAll(console, paths, 4096, true);
  EXPECT_EQ(ahead.events, plain.events);
  for (const auto& call : console.createFiles) EXPECT_NE(call.path, "C:\\Reports\\b.csv");
  EXPECT_EQ(ahead.openHandles, 0);
  EXPECT_EQ(ahead.openSignals, 0);
}

TEST_F(ReadAheadTest, WaitsForAWriterAsOnOneThread) {
  // The second file is locked by a writer for two seconds of the fake
  // clock, which only the reading thread moves on.
  FakeConsoleServices console;
  console.threads = true;
  console.AddFile("C:\\Reports\\a.csv", kHead + Row(1));
  console.AddFile("C:\\Reports\\b.csv", kHead + Row(2));
  console.Lock("C:\\Reports\\b.csv", console.tick + 2000);
  const Reading reading =
      ReadAll(console, {"C:\\Reports\\a.csv", "C:\\Reports\\b.csv"}, kReportBlockBytes, true);
  ASSERT_EQ(reading.events.size(), 4u);
  EXPECT_EQ(reading.events[3], "end C:\\Reports\\b.csv read");
  EXPECT_FALSE(console.sleeps.empty());
  EXPECT_EQ(reading.openHandles, 0);
}

TEST_F(ReadAheadTest, StoppingEarlyEndsTheThreadAndClosesEverything) {
  FakeConsoleServices console;
  console.threads = true;
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back("C:\\Reports\\" + std::to_string(i) + ".csv");
    console.AddFile(paths.back(), MixedReport(50));
  }
  {
    std::vector<ReportToRead> files;
    for (const auto& path : paths) files.push_back({&path, true});
    FilesMet met;
    ReportReadAhead ahead(console, files, &met, 256, true);
    ASSERT_TRUE(ahead.Threaded());
    std::vector<std::string> first;
    Events events(first);
    ahead.ReadNext(events);
    EXPECT_FALSE(first.empty());
  }
  EXPECT_EQ(console.OpenHandleCount(), 0);
  EXPECT_EQ(console.OpenSignalCount(), 0);
  EXPECT_EQ(console.LockCount(), 0);
}

TEST_F(ReadAheadTest, OutOfMemoryOnTheThreadStillHandsOverTheFilesReadWhole) {
  // Two small files share a slot; the thread runs out of memory opening the
  // third. The first two are read and counted whole; the rest are not read.
  FakeConsoleServices console;
  console.threads = true;
  const std::vector<std::string> paths = {"C:\\Reports\\a.csv", "C:\\Reports\\b.csv",
                                          "C:\\Reports\\c.csv", "C:\\Reports\\d.csv"};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    console.AddFile(paths[i], kHead + Row(static_cast<int>(i)));
  }
  console.OutOfMemoryOnOpen(paths[2]);
  const Reading reading = ReadAll(console, paths, kReportBlockBytes, true,
                                  std::vector<bool>(paths.size(), false));
  ASSERT_TRUE(reading.threaded);
  const std::string lost = "the report 'C:\\Reports\\c.csv' could not be read: the program "
                           "ran out of memory.";
  ASSERT_EQ(reading.events.size(), 6u);
  EXPECT_EQ(reading.events[0].substr(0, 8), "2|PC-0|2");
  EXPECT_EQ(reading.events[1], "end C:\\Reports\\a.csv read");
  EXPECT_EQ(reading.events[2].substr(0, 8), "2|PC-1|2");
  EXPECT_EQ(reading.events[3], "end C:\\Reports\\b.csv read");
  EXPECT_EQ(reading.events[4], "end C:\\Reports\\c.csv " + lost);
  EXPECT_NE(reading.events[5].find("'C:\\Reports\\d.csv' could not be read: the program ran out"),
            std::string::npos)
      << reading.events[5];
  EXPECT_EQ(reading.openHandles, 0);
  EXPECT_EQ(reading.openSignals, 0);
}

TEST_F(ReadAheadTest, ManyOneByteLinesPassThroughManySlotsWhole) {
  // Lines of one byte each: 200,000 unreadable rows in under a MiB, which
  // the thread hands over at its bound on rows, in many slots, every one
  // of them in order.
  FakeConsoleServices console;
  console.threads = true;
  std::string junk = kHead;
  for (int i = 0; i < 200000; ++i) junk += "x\n";
  console.AddFile("C:\\Reports\\junk.csv", junk);
  const Reading reading = ReadAll(console, {"C:\\Reports\\junk.csv"}, kReportBlockBytes, true);
  ASSERT_TRUE(reading.threaded);
  ASSERT_EQ(reading.events.size(), 200001u);
  EXPECT_EQ(reading.events.back(), "end C:\\Reports\\junk.csv read");
  EXPECT_EQ(reading.events[199999], "200001 wrong number of fields");
}

}  // namespace
}  // namespace kestrum::testing
