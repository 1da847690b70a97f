#include "report/report_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rows_to.h"

namespace kestrum::testing::report_format_test {
namespace {

// What the reader hands on, one string an event: "LINE: f1|f2|..." for a
// row, "LINE! reason" for a row it could not read.
std::vector<std::string> Read(std::string_view text, std::size_t blockSize) {
  std::vector<std::string> events;
  RowsTo readerRows(
      [&](std::size_t line, const ReportRowReader::Fields& fields) {
        std::string event = std::to_string(line) + ":";
        for (std::size_t i = 0; i < fields.size(); ++i) {
          event += i ? "|" : " ";
          event += fields[i];
        }
        events.push_back(event);
      },
      [&](std::size_t line, const char* reason) {
        events.push_back(std::to_string(line) + "! " + reason);
      });
  ReportRowReader reader(readerRows);
  for (std::size_t at = 0; at < text.size(); at += blockSize)
    reader.Feed(text.substr(at, blockSize));
  reader.Finish();
  return events;
}

std::string Row(const std::string& computer,
                const std::string& rest = "t,v,cd-release,true,e,l,m,") {
  return computer + "," + rest + "\r\n";
}

TEST(ReportRowReaderTest, RowsAndUnreadableRowsWhateverTheBlocks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> events;
    // Blocks smaller than a long text's are read for a long time, and read
    // its start as the smallest would.
    std::size_t smallestBlock = 1;
  };
  const Case cases[] = {
      {"CRLF and LF rows, blank lines skipped",
       Row("A") + "\r\n\n" + "B,1,2,3,4,5,6,7,8\n",
       {"2: A|t|v|cd-release|true|e|l|m|", "5: B|1|2|3|4|5|6|7|8"}},
      {"quoting: commas, doubled quotes, a line break",
       "A,\"x,y\",\"say \"\"hi\"\"\",\"\",,\"two\r\nlines\",l,m,e\r\n" + Row("B"),
       {"2: A|x,y|say \"hi\"|||two\r\nlines|l|m|e", "4: B|t|v|cd-release|true|e|l|m|"}},
      {"wrong number of fields",
       "A,b,c\r\n" + Row("B") + "A,1,2,3,4,5,6,7,8,9\r\n",
       {"2! wrong number of fields", "3: B|t|v|cd-release|true|e|l|m|",
        "4! wrong number of fields"}},
      {"invalid UTF-8",
       Row("P\xC3") + Row("\xE6\x97\xA5"),
       {"2! invalid UTF-8", "3: \xE6\x97\xA5|t|v|cd-release|true|e|l|m|"}},
      {"a quote inside a field, text after a closing quote, a bare CR",
       "A\"b,1,2,3,4,5,6,7,8\r\n\"a\"b,1,2,3,4,5,6,7,8\r\nA\r,1,2,3,4,5,6,7,8\r\n" + Row("B"),
       {"2! broken quoting", "3! broken quoting", "4! broken quoting",
        "5: B|t|v|cd-release|true|e|l|m|"}},
      {"the last line cut short",
       Row("A") + "B,t,v,cd-re",
       {"2: A|t|v|cd-release|true|e|l|m|", "3! last line cut short"}},
      {"cut short inside a quote",
       Row("A") + "B,t,v,cd-release,true,\"C:\\Pro",
       {"2: A|t|v|cd-release|true|e|l|m|", "3! last line cut short"}},
      {"a complete last row without its line end",
       "A,t,v,cd-release,true,e,l,m,",
       {"2! last line cut short"}},
      // A torn row, then the writer's line end and rows without any quote:
      // the open quote must not swallow them.
      {"a torn quote before later rows",
       "A,t,v,cd-release,true,\"C:\\Pro\r\n" + Row("B") + Row("C") + Row("D"),
       {"2! broken quoting", "3: B|t|v|cd-release|true|e|l|m|", "4: C|t|v|cd-release|true|e|l|m|",
        "5: D|t|v|cd-release|true|e|l|m|"}},
      {"a line longer than any row",
       std::string(70000, 'x') + "\r\n" + Row("B"),
       {"2! row too long", "3: B|t|v|cd-release|true|e|l|m|"},
       7},
      // A quoted field over lines ends where its quote closes, whatever its
      // length: a row's text inside it is never a row.
      {"a quoted field over lines, short",
       "A,t,v,cd-release,true,\"" + std::string(700, 'x') + "\r\n" + Row("PC-01") +
           "more\",l,m,e\r\n" + Row("B"),
       {"2: A|t|v|cd-release|true|" + std::string(700, 'x') + "\r\n" + Row("PC-01") + "more|l|m|e",
        "5: B|t|v|cd-release|true|e|l|m|"}},
      {"a quoted field over lines, longer than any row",
       "A,t,v,cd-release,true,\"" + std::string(70000, 'x') + "\r\n" + Row("PC-01") +
           "\"\"more\",l,m,e\r\n" + Row("B"),
       {"2! row too long", "5: B|t|v|cd-release|true|e|l|m|"},
       4093},
      {"a torn quote in a row longer than any row",
       "A,t,v,cd-release,true,\"C:\\Pro" + std::string(70000, 'x') + "\r\n" + Row("B") + Row("C") +
           Row("D"),
       {"2! broken quoting", "3: B|t|v|cd-release|true|e|l|m|", "4: C|t|v|cd-release|true|e|l|m|",
        "5: D|t|v|cd-release|true|e|l|m|"},
       4093},
      {"a long row broken on its first line",
       std::string(70000, 'x') + "\"y\r\n" + Row("B"),
       {"2! broken quoting", "3: B|t|v|cd-release|true|e|l|m|"},
       4093},
      {"a long last row without its line end",
       Row("A") + std::string(70000, 'x'),
       {"2: A|t|v|cd-release|true|e|l|m|", "3! last line cut short"},
       4093},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                    std::size_t{4093}, std::size_t{1} << 20}) {
      if (block < c.smallestBlock) continue;
      EXPECT_EQ(Read(c.text, block), c.events) << c.name << ", blocks of " << block;
    }
  }
}

TEST(ReportRowReaderTest, EveryTornRowIsCutOffAtItsOwnLine) {
  // Every row opens a quote it never closes: each is cut off at its own
  // line, never after scanning the rest of the file.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "A,t,v,cd-release,true,\"open\r\n";
  const auto events = Read(text, 4096);
  ASSERT_EQ(events.size(), 2000u);
  EXPECT_EQ(events.front(), "2! broken quoting");
  EXPECT_EQ(events.back(), "2001! broken quoting") << "its line end is there";
}

TEST(ReportRowReaderTest, ATornLongRowWhoseLaterLinesCannotBeKeptLosesNoLineUnsaid) {
  // Its later lines are more than any rows could be: each is unreadable,
  // and reading goes on after the torn row's last line.
  std::string text = "A,\"" + std::string(70000, 'x') + "\r\n" +
                     std::string(ReportRowReader::kMaxLaterBytes + 10, 'y') + "\r\n";
  for (int i = 0; i < 14; ++i) text += Row("B");
  text += Row("C");
  const auto events = Read(text, 1 << 16);
  ASSERT_EQ(events.size(), 17u);
  EXPECT_EQ(events[0], "2! broken quoting");
  for (std::size_t i = 1; i < 16; ++i)
    EXPECT_EQ(events[i], std::to_string(i + 2) + "! row too long");
  EXPECT_EQ(events[16], "18: C|t|v|cd-release|true|e|l|m|");
}

TEST(ClassifyReportStartTest, MarkHeaderAndLineEnd) {
  const std::string header = kCsvHeader;
  const std::string bom = kUtf8ByteOrderMark;
  struct Case {
    std::string start;
    ReportStart kind;
    std::size_t length;
  };
  const Case cases[] = {
      {bom + header + "\r\nA,", ReportStart::Report, bom.size() + header.size() + 2},
      {header + "\nA,", ReportStart::Report, header.size() + 1},
      {"", ReportStart::TooShort, 0},
      {"\xEF\xBB", ReportStart::TooShort, 0},
      {bom + "computer,ti", ReportStart::TooShort, 0},
      {header + "\r", ReportStart::TooShort, 0},
      {header + ",extra\r\n", ReportStart::Foreign, 0},
      {header + "\rx", ReportStart::Foreign, 0},
      {"Computer,time", ReportStart::Foreign, 0},
      {"<!DOCTYPE html>", ReportStart::Foreign, 0},
  };
  for (const Case& c : cases) {
    std::size_t length = 0;
    EXPECT_EQ(ClassifyReportStart(c.start, &length), c.kind) << c.start;
    if (c.kind == ReportStart::Report) {
      EXPECT_EQ(length, c.length) << c.start;
    }
  }
}

TEST(CsvFieldTest, ACellThatASpreadsheetWouldRunIsMarkedAndReadBackUnmarked) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"'quoted", "''quoted"},
      {"''", "'''"},
      {"C:\\a=b", "C:\\a=b"},
      {"2026-12-16T09:30:05Z", "2026-12-16T09:30:05Z"},
      {" =1", " =1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvField(c.text), c.written) << c.text;
    // Read back in a row: the one mark is gone, whatever the field held.
    const std::string row = "PC-01,t,v,cd-release,true," + CsvField(c.text) + ",l,m,\r\n";
    EXPECT_EQ(Read(row, 1024), (std::vector<std::string>{"2: PC-01|t|v|cd-release|true|" +
                                                         std::string(c.text) + "|l|m|"}))
        << c.text;
  }
  // A report of an earlier version wrote such a cell as it was: read as before.
  EXPECT_EQ(Read(Row("PC-01", "t,v,cd-release,true,=1+2,@x,-m,"), 7),
            (std::vector<std::string>{"2: PC-01|t|v|cd-release|true|=1+2|@x|-m|"}));
}

}  // namespace
}  // namespace kestrum::testing::report_format_test
