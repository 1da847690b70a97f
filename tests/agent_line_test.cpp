#include "report/agent_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/engine_path.h"
#include "cli/cli.h"
#include "platform/text_encoding.h"
#include "report/report_format.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"
#include "version.h"

namespace kestrum::testing::agent_line_test {
namespace {

using Kind = AgentLineRead::Kind;

const std::string kMark = kAgentLineCutMark;

AgentLine Sample() {
  AgentLine line;
  line.computer = "PC-07";
  line.time = "2026-12-16T09:30:05Z";
  line.version = "1.9.0";
  line.answer = Answer::OtherRelease;
  line.exitCode = 0;
  line.runs = 4;
  line.firstCdRelease = "2026-12-01T08:00:00Z";
  line.lastCdRelease = "2026-12-08T08:00:00Z";
  line.endTime = "2026-12-09T08:00:00Z";
  line.endAnswer = Answer::NotPerformed;
  line.recordRead = "2026-12-10T08:00:00Z";
  line.layoutFile = "C:\\Program Files (x86)\\Oxbrenn\\insttype.lyt";
  return line;
}

// Every field, as one text, so that a mismatch shows whole.
std::string Fields(const AgentLine& line) {
  return line.computer + "|" + line.time + "|" + line.version + "|" + AnswerName(line.answer) +
         "|" + std::to_string(line.exitCode) + "|" + std::to_string(line.runs) + "|" +
         line.firstCdRelease + "|" + line.lastCdRelease + "|" + line.endTime + "|" +
         AnswerName(line.endAnswer) + "|" + line.recordRead + "|" + line.recordGoneSince + "|" +
         line.layoutFile + "|" + line.matchedLine + "|" + line.error + "|" + line.history;
}

bool HasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

TEST(AgentLineTest, FieldsComeBackAsTheyWereWritten) {
  struct Case {
    const char* name;
    void (*change)(AgentLine&);
    const char* line;  // the line printed, when the case shows it
  };
  const Case cases[] = {
      {"an ended CD release", [](AgentLine&) {},
       "kestrum-agent-line,1,PC-07,2026-12-16T09:30:05Z,1.9.0,other-release,0,4,"
       "2026-12-01T08:00:00Z,2026-12-08T08:00:00Z,2026-12-09T08:00:00Z,not-performed,"
       "2026-12-10T08:00:00Z,,C:\\Program Files (x86)\\Oxbrenn\\insttype.lyt,,,,end"},
      {"impacted now",
       [](AgentLine& l) {
         l.answer = Answer::CdRelease, l.exitCode = 1, l.endTime.clear(), l.recordRead.clear();
         l.matchedLine = "wcaivnl\tCD";
       },
       "kestrum-agent-line,1,PC-07,2026-12-16T09:30:05Z,1.9.0,cd-release,1,4,"
       "2026-12-01T08:00:00Z,2026-12-08T08:00:00Z,,,,,"
       "C:\\Program Files (x86)\\Oxbrenn\\insttype.lyt,wcaivnl CD,,,end"},
      {"record gone",
       [](AgentLine& l) {
         l.answer = Answer::NoInstallationRecord, l.recordGoneSince = "2026-12-15T08:00:00Z";
         l.endAnswer = Answer::NoInstallationRecord;
       },
       nullptr},
      {"not performed, exit 3 and a history not proven",
       [](AgentLine& l) {
         l.answer = Answer::NotPerformed, l.exitCode = 2, l.error = "32: Sharing violation.";
         l.history = "may be changed by BUILTIN\\Users; 2 unreadable rows";
       },
       nullptr},
      {"every field empty",
       [](AgentLine& l) { l = AgentLine(), l.exitCode = -2147483647 - 1, l.runs = 0; },
       "kestrum-agent-line,1,,,,not-performed,-2147483648,0,,,,,,,,,,,end"},
      {"fields a spreadsheet would run",
       [](AgentLine& l) {
         l.computer = "=PC", l.layoutFile = "+C:\\x", l.matchedLine = "-1", l.error = "@SUM(A1)";
         l.history = "'quoted";
       },
       nullptr},
      {"quotes and commas",
       [](AgentLine& l) {
         l.layoutFile = "C:\\a,b\\\"c\".lyt", l.matchedLine = "\"", l.history = ",";
         l.version = "\"1,9\"";
       },
       nullptr},
      {"a field that is the word end", [](AgentLine& l) { l.matchedLine = "end"; }, nullptr},
      {"largest counts", [](AgentLine& l) { l.runs = SIZE_MAX, l.exitCode = 2147483647; }, nullptr},
  };
  for (const Case& c : cases) {
    AgentLine line = Sample();
    c.change(line);
    const std::string text = FormatAgentLine(line);
    if (c.line) {
      EXPECT_EQ(text, c.line) << c.name;
    }
    const AgentLineRead read = ReadAgentLine(text);
    ASSERT_EQ(read.kind, Kind::Line) << c.name << ": " << read.reason << "\n" << text;
    AgentLine expected = line;
    if (expected.endTime.empty()) expected.endAnswer = Answer::NotPerformed;
    // The tab of a matched line is a space on the line: it keeps one line.
    for (char& ch : expected.matchedLine) ch = ch == '\t' ? ' ' : ch;
    EXPECT_EQ(Fields(read.line), Fields(expected)) << c.name << "\n" << text;
  }
}

TEST(AgentLineTest, ControlCharactersAndBytesNotUtf8NeverBreakTheLine) {
  AgentLine line = Sample();
  line.computer = "PC\r\n07";
  line.layoutFile = std::string("C:\\a\0b\x1B[2J\x7F.lyt", 15);
  line.matchedLine = "one\r\ntwo\rthree\nfour\x0B\x0C";
  line.error = "\xC2\x85next\xE2\x80\xA8line\xE2\x80\xA9para\xC2\x9F";
  line.history = "\xFF\xFE bad \xC3";
  const std::string text = FormatAgentLine(line);
  EXPECT_FALSE(HasControl(text)) << text;
  EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_TRUE(IsValidUtf8(text));
  const AgentLineRead read = ReadAgentLine(text);
  ASSERT_EQ(read.kind, Kind::Line) << read.reason;
  EXPECT_EQ(read.line.computer, "PC  07");
  EXPECT_EQ(read.line.layoutFile, "C:\\a b [2J .lyt");
  EXPECT_EQ(read.line.matchedLine, "one  two three four  ");
  EXPECT_EQ(read.line.error, " next line para ");
  EXPECT_EQ(read.line.history, "\xEF\xBF\xBD\xEF\xBF\xBD bad \xEF\xBF\xBD");
  EXPECT_EQ(LastOutputLine("text\r\nof the check\r\n" + text + "\r\n"), text);
}

// Where a field was cut, what is left of it: its start, then the mark.
void ExpectCutStart(const std::string& read, const std::string& whole, const char* name) {
  ASSERT_GE(read.size(), kMark.size()) << name;
  ASSERT_EQ(read.substr(read.size() - kMark.size()), kMark) << name << ": " << read;
  const std::string start = read.substr(0, read.size() - kMark.size());
  EXPECT_EQ(whole.compare(0, start.size(), start), 0) << name << ": " << read;
  EXPECT_TRUE(IsValidUtf8(start)) << name;
}

TEST(AgentLineTest, LongFieldsAreCutLongestFirstToTheBound) {
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // two 3-byte characters
  struct Case {
    const char* name;
    std::string layout, matched, error, history;
    std::vector<bool> cut;  // layout, matched, error, history
  };
  std::string quotes(1500, '"');
  const Case cases[] = {
      {"one long error", "C:\\x.lyt", "", std::string(3000, 'e'), "", {false, false, true, false}},
      {"a long layout path of wide characters",
       [&] {
         std::string path = "C:\\";
         while (path.size() < 2500) path += japanese;
         return path;
       }(),
       "wcaivnl\tCD",
       "",
       "",
       {true, false, false, false}},
      {"two long, the shorter kept whole",
       std::string(1200, 'l'),
       std::string(700, 'm'),
       "",
       "",
       {true, false, false, false}},
      {"all four long",
       std::string(900, 'l'),
       std::string(900, 'm'),
       std::string(900, 'e'),
       std::string(900, 'h'),
       {true, true, true, true}},
      {"quotes doubled when written", "C:\\x.lyt", quotes, "", "", {false, true, false, false}},
      {"a formula mark in a cut field",
       "=" + std::string(3000, 'x'),
       "",
       "",
       "",
       {true, false, false, false}},
      {"exactly at the bound", "", "", "", "", {false, false, false, false}},
  };
  for (const Case& c : cases) {
    AgentLine line = Sample();
    line.layoutFile = c.layout, line.matchedLine = c.matched, line.error = c.error;
    line.history = c.history;
    std::string text = FormatAgentLine(line);
    if (std::string(c.name) == "exactly at the bound") {
      line.error = std::string(kAgentLineMaxBytes - text.size(), 'e');
      text = FormatAgentLine(line);
      EXPECT_EQ(text.size(), kAgentLineMaxBytes);
    }
    EXPECT_LE(text.size(), kAgentLineMaxBytes) << c.name;
    EXPECT_GT(text.size(), kAgentLineMaxBytes - 16) << c.name << ": the room is used";
    const AgentLineRead read = ReadAgentLine(text);
    ASSERT_EQ(read.kind, Kind::Line) << c.name << ": " << read.reason;
    const std::string* const wholes[] = {&line.layoutFile, &line.matchedLine, &line.error,
                                         &line.history};
    const std::string* const reads[] = {&read.line.layoutFile, &read.line.matchedLine,
                                        &read.line.error, &read.line.history};
    for (std::size_t i = 0; i < 4; ++i) {
      std::string whole = *wholes[i];
      for (char& ch : whole) ch = ch == '\t' ? ' ' : ch;
      if (c.cut[i]) {
        ExpectCutStart(*reads[i], whole, c.name);
      } else {
        EXPECT_EQ(*reads[i], whole) << c.name << " field " << i;
      }
    }
    EXPECT_EQ(read.line.time, line.time) << c.name;
  }
}

TEST(AgentLineTest, NoInputPassesTheBound) {
  // A history damaged in every short field, and free text past any size.
  AgentLine line;
  const std::string huge(100000, '"');
  line.computer = line.time = line.version = line.firstCdRelease = line.lastCdRelease =
      line.endTime = line.recordRead = line.recordGoneSince = huge;
  line.layoutFile = line.matchedLine = line.error = line.history = huge;
  line.runs = SIZE_MAX;
  line.exitCode = -2147483647 - 1;
  line.answer = line.endAnswer = Answer::NoInstallationRecord;
  const std::string text = FormatAgentLine(line);
  EXPECT_LE(text.size(), kAgentLineMaxBytes);
  const AgentLineRead read = ReadAgentLine(text);
  ASSERT_EQ(read.kind, Kind::Line) << read.reason;
  for (const std::string* field :
       {&read.line.computer, &read.line.endTime, &read.line.layoutFile, &read.line.history}) {
    ExpectCutStart(*field, huge, "a field of quotes");
  }
  EXPECT_EQ(read.line.runs, SIZE_MAX);
}

TEST(AgentLineTest, EachOutcomeOfReading) {
  const std::string whole = FormatAgentLine(Sample());
  const std::string endless = whole.substr(0, whole.size() - 4);  // without ",end"
  struct Case {
    const char* name;
    std::string text;
    Kind kind;
    const char* reason;
  };
  const Case cases[] = {
      {"a line", whole, Kind::Line, ""},
      {"after a byte-order mark", "\xEF\xBB\xBF" + whole, Kind::Line, ""},
      {"empty", "", Kind::NotOurs, ""},
      {"free text", "no-answer: C:\\Program Files\\Kestrum\\kestrum-cli.exe is missing",
       Kind::NotOurs, ""},
      {"the old script's line", "cd-release exit 1: wcaivnl CD in C:\\x.lyt", Kind::NotOurs, ""},
      {"another tag beginning alike", "kestrum-agent-lines,1,end", Kind::NotOurs, ""},
      {"a space before the tag", " " + whole, Kind::NotOurs, ""},
      {"the tag alone", "kestrum-agent-line", Kind::Cut,
       "cut short, as an agent cuts a long output"},
      {"cut in the format", "kestrum-agent-line,1", Kind::Cut, "cut short"},
      {"without its end", endless, Kind::Cut, "cut short"},
      {"a quote left open", endless.substr(0, 60) + ",\"C:\\Pro", Kind::Cut, "cut short"},
      {"format 2", "kestrum-agent-line,2,PC-07,anything at all", Kind::Newer,
       "of format 2, newer than this program reads (1)"},
      {"format 2, cut in its number", "kestrum-agent-line,2", Kind::Newer, "of format 2"},
      {"a format past any count", "kestrum-agent-line," + std::string(40, '9') + ",x", Kind::Newer,
       "of format past any count, newer"},
      {"format 0", "kestrum-agent-line,0,end", Kind::Broken, "of format 0"},
      {"a format not a number", "kestrum-agent-line,one,end", Kind::Broken, "format that is not"},
      {"a field too many", endless + ",x,end", Kind::Broken, "has 20 fields, not the 19"},
      {"a field too few", "kestrum-agent-line,1,PC-07,t,v,other-release,0,1,,,,,,,,,,end",
       Kind::Broken, "has 18 fields"},
      {"the last field another word", endless + ",fin", Kind::Cut, "cut short"},
      {"a quote left open past the last field", endless + ",end,\"x", Kind::Broken,
       "more than the 19 fields"},
      {"an unknown answer", "kestrum-agent-line,1,PC-07,t,v,impacted,0,1,,,,,,,,,,,end",
       Kind::Broken, "an answer that is not one of the four"},
      {"an exit status not a number",
       "kestrum-agent-line,1,PC-07,t,v,cd-release,one,1,,,,,,,,,,,end", Kind::Broken,
       "exit status that is not a number"},
      {"an exit status past an int",
       "kestrum-agent-line,1,PC-07,t,v,cd-release,2147483648,1,,,,,,,,,,,end", Kind::Broken,
       "exit status"},
      {"runs not a number", "kestrum-agent-line,1,PC-07,t,v,cd-release,1,-1,,,,,,,,,,,end",
       Kind::Broken, "count of runs"},
      {"an unknown end answer", "kestrum-agent-line,1,PC-07,t,v,cd-release,1,1,,,t,gone,,,,,,,end",
       Kind::Broken, "where the CD release ended"},
      {"a quote inside a field", "kestrum-agent-line,1,PC\"07,t,v,cd-release,1,1,,,,,,,,,,,end",
       Kind::Broken, "a quote inside a field"},
      {"text after a closing quote",
       "kestrum-agent-line,1,\"PC\"07,t,v,cd-release,1,1,,,,,,,,,,,end", Kind::Broken,
       "a quote inside a field"},
      {"longer than any line of format 1", endless + std::string(3000, 'x') + ",end", Kind::Broken,
       "longer than a line of format 1 can be"},
  };
  for (const Case& c : cases) {
    const AgentLineRead read = ReadAgentLine(c.text);
    EXPECT_EQ(read.kind, c.kind) << c.name << ": " << read.reason;
    EXPECT_NE(read.reason.find(c.reason), std::string::npos) << c.name << ": " << read.reason;
    if (c.kind == Kind::Line) {
      EXPECT_EQ(Fields(read.line), Fields(Sample())) << c.name;
    }
  }
}

TEST(AgentLineTest, ACutAtAnyByteIsNeverReadAsAWholeLine) {
  AgentLine line = Sample();
  line.matchedLine = "\"quoted, twice\" \xE6\x97\xA5";
  line.history = "'=1";
  line.error = "5: Access is denied.";
  const std::string text = FormatAgentLine(line);
  for (std::size_t size = 0; size < text.size(); ++size) {
    const AgentLineRead read = ReadAgentLine(std::string_view(text).substr(0, size));
    const Kind expected = size < sizeof kAgentLineTag - 1 ? Kind::NotOurs : Kind::Cut;
    EXPECT_EQ(read.kind, expected) << size << ": " << read.reason;
  }
  EXPECT_EQ(ReadAgentLine(text).kind, Kind::Line);
}

TEST(AgentLineTest, TheLastLineOfAnAgentsOutput) {
  struct Case {
    std::string output, line;
  };
  const Case cases[] = {
      {"", ""},
      {"\r\n \r\n", ""},
      {"one", "one"},
      {"{\"answer\":1}\r\nlast line\r\n", "last line"},
      {"first\nsecond \n\n", "second"},
      {"a\rb", "b"},
      {"  spaced  \r\n  ", "  spaced"},
  };
  for (const Case& c : cases) EXPECT_EQ(LastOutputLine(c.output), c.line) << c.output;
}

// --- The device's side: the console program with --agent-line ---------------

class AgentLineCheckTest : public FakeOsTest {
 protected:
  static constexpr char kLayout[] = "C:\\Product\\insttype.lyt";
  static constexpr char kOwn[] = "C:\\Reports\\PC-07.csv";
  static constexpr char kNow[] = "2026-12-16T09:30:05Z";
  FakeConsoleServices console;

  void SetUp() override {
    os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                        std::string("C:\\Product\\Engine\\\0", 19));
  }
  void Install(const char* module) {
    os.AddFile(kLayout, std::string("walivnl\t") + module + "\n");
  }

  static std::string History(const std::vector<std::string>& rows) {
    std::string text = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";
    for (const std::string& row : rows) text += row + "\r\n";
    return text;
  }
  // A row of PC-07 at `time` with `answer`, as the program writes it.
  static std::string Row(const char* time, const char* answer, const char* computer = "PC-07") {
    return std::string(computer) + "," + time + ",1.8.0," + answer + ",,C:\\Product\\Engine\\,,,";
  }

  // Runs the program; its standard output must end in one agent line and
  // its CRLF, which is read back.
  AgentLine Run(const std::vector<std::string>& args, int status) {
    EXPECT_EQ(RunCli(console, args), status);
    const std::string out = console.PipeBytes(win::STD_OUTPUT_HANDLE);
    EXPECT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    const std::string_view last = LastOutputLine(out);
    EXPECT_EQ(out.substr(out.size() - last.size() - 2), std::string(last) + "\r\n");
    const AgentLineRead read = ReadAgentLine(last);
    EXPECT_EQ(read.kind, AgentLineRead::Kind::Line) << read.reason << ": " << out;
    EXPECT_LE(last.size(), kAgentLineMaxBytes);
    return read.line;
  }
  std::string Err() const { return console.PipeBytes(win::STD_ERROR_HANDLE); }
};

TEST_F(AgentLineCheckTest, WithoutAReportTheLineHoldsThisRunAlone) {
  Install("CD");
  const AgentLine line = Run({"--json", "--agent-line"}, 1);
  EXPECT_EQ(Fields(line), std::string("PC-07|") + kNow +
                              "|" KESTRUM_VERSION_STRING "|cd-release|1|1|" + kNow + "|" + kNow +
                              "||not-performed|||C:\\Product\\insttype.lyt|walivnl CD||");
  // After the JSON the program prints today, which is unchanged.
  const std::string out = console.PipeBytes(win::STD_OUTPUT_HANDLE);
  EXPECT_EQ(out.find("{\"tool\":\"kestrum\""), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_EQ(Err(), "");

  console = FakeConsoleServices();
  os.Remove(kLayout);
  const AgentLine none = Run({"/Agent-Line"}, 0);
  EXPECT_EQ(none.answer, Answer::NoInstallationRecord);
  EXPECT_EQ(none.runs, 1u);
  EXPECT_EQ(none.firstCdRelease, "");
  EXPECT_NE(console.PipeBytes(win::STD_OUTPUT_HANDLE).find("Not impacted: no installation record"),
            std::string::npos);
}

TEST_F(AgentLineCheckTest, TheHistoryOfTheComputersOwnFile) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    const char* module;  // this run's, or nullptr for no layout file
    int status;
    const char* fields;  // runs|first|last|end time|end answer|record read|gone since
  };
  const Case cases[] = {
      {"a CD release that ended",
       {Row("2026-12-01T08:00:00Z", "cd-release"), Row("2026-12-02T08:00:00Z", "cd-release"),
        Row("2026-12-03T08:00:00Z", "not-performed"), Row("2026-12-04T08:00:00Z", "other-release")},
       "WEB",
       0,
       "5|2026-12-01T08:00:00Z|2026-12-02T08:00:00Z|2026-12-03T08:00:00Z|not-performed|"
       "2026-12-04T08:00:00Z|"},
      {"a CD release that ended at this run",
       {Row("2026-12-01T08:00:00Z", "cd-release")},
       "WEB",
       0,
       "2|2026-12-01T08:00:00Z|2026-12-01T08:00:00Z|2026-12-16T09:30:05Z|other-release|"
       "2026-12-16T09:30:05Z|"},
      {"impacted again after an end",
       {Row("2026-12-01T08:00:00Z", "cd-release"), Row("2026-12-02T08:00:00Z", "other-release")},
       "CD",
       1,
       "3|2026-12-01T08:00:00Z|2026-12-16T09:30:05Z||not-performed||"},
      {"the record gone",
       {Row("2026-12-01T08:00:00Z", "cd-release"), Row("2026-12-05T08:00:00Z", "other-release"),
        Row("2026-12-10T08:00:00Z", "no-installation-record")},
       nullptr,
       0,
       "4|2026-12-01T08:00:00Z|2026-12-01T08:00:00Z|2026-12-05T08:00:00Z|other-release|"
       "2026-12-05T08:00:00Z|2026-12-10T08:00:00Z"},
      {"never impacted",
       {Row("2026-12-01T08:00:00Z", "other-release")},
       "WEB",
       0,
       "2||||not-performed||"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.AddFile(kOwn, History(c.rows));
    os.Remove(kLayout);
    if (c.module) Install(c.module);
    const AgentLine line = Run({"--report", "C:\\Reports\\", "--agent-line"}, c.status);
    EXPECT_EQ(std::to_string(line.runs) + "|" + line.firstCdRelease + "|" + line.lastCdRelease +
                  "|" + line.endTime + "|" + AnswerName(line.endAnswer) + "|" + line.recordRead +
                  "|" + line.recordGoneSince,
              c.fields)
        << c.name;
    EXPECT_EQ(line.history, "") << c.name;
    EXPECT_EQ(line.time, kNow) << c.name;
    EXPECT_EQ(Err(), "") << c.name;
    // This run's row was appended before the file was read.
    const std::string rows = console.Contents(kOwn);
    EXPECT_EQ(rows.rfind(std::string("PC-07,") + kNow + ","), rows.rfind("PC-07,")) << c.name;
  }
}

TEST_F(AgentLineCheckTest, WhatKeepsTheHistoryFromBeingProven) {
  struct Case {
    const char* name;
    void (*seed)(FakeConsoleServices&, const std::string& history);
    const char* report;
    int status;
    std::size_t runs;
    const char* history;
  };
  const std::string history = History(
      {Row("2026-12-01T08:00:00Z", "cd-release"), Row("2026-12-02T08:00:00Z", "other-release")});
  const Case cases[] = {
      {"a sound history",
       [](FakeConsoleServices& c, const std::string& seeded) { c.AddFile(kOwn, seeded); },
       "C:\\Reports\\", 1, 3, ""},
      // The row could not be appended: this run still follows the file's rows.
      {"the row not written (exit 3)",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.FailNextWrite(win::ERROR_DISK_FULL);
       },
       "C:\\Reports\\", 3, 3, "this run's row not written"},
      {"a history file that cannot be read",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.FailReadAt(kOwn, seeded.size() + 20, 23);
       },
       "C:\\Reports\\", 1, 1, "not read: could not be read (23"},
      {"neither written nor read",
       [](FakeConsoleServices& c, const std::string&) {
         c.AddFile(kOwn, "the administrator's own notes\r\n");
       },
       "C:\\Reports\\", 3, 1,
       "not read: is not a report of this program (it does not begin with the header line).; "
       "this run's row not written"},
      {"rights of the file that are not sound",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.SetSecurity(
             kOwn, "S-1-5-32-544",
             {{"S-1-5-18", 0x1F01FF}, {"S-1-5-32-544", 0x1F01FF}, {"S-1-5-32-545", 0x1F01FF}});
       },
       "C:\\Reports\\", 1, 3, "may be changed by BUILTIN\\Users"},
      {"rights that cannot be read",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.FailSecurity(kOwn, 5);
       },
       "C:\\Reports\\", 1, 1, "not read: its maker could not be read"},
      {"a folder whose files others may delete",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.SetSecurity("C:\\Reports", "S-1-5-32-544",
                       {{"S-1-5-18", 0x1F01FF}, {"S-1-1-0", win::FILE_DELETE_CHILD}});
       },
       "C:\\Reports\\", 1, 3, "its folder may be changed by Everyone"},
      {"a file another computer made",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.SetSecurity(kOwn, "S-1-5-21-1-2-3-1112", {{"S-1-5-18", 0x1F01FF}});
       },
       "C:\\Reports\\", 1, 1, "not read: made by CORP\\PC-12$, not by PC-07"},
      {"unreadable rows, another computer's among them",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded + Row("2026-12-03T08:00:00Z", "cd-release", "PC-12") +
                             "\r\nPC-07,torn\r\n");
       },
       "C:\\Reports\\", 1, 3, "2 unreadable rows"},
      {"a missing folder", [](FakeConsoleServices&, const std::string&) {}, "C:\\Missing\\", 3, 1,
       "not read: the report folder 'C:\\Missing\\' could not be found (2). It is never created; "
       "nothing was written.; this run's row not written"},
      {"a file held past a minute",
       [](FakeConsoleServices& c, const std::string& seeded) {
         c.AddFile(kOwn, seeded);
         c.HoldOpen(kOwn);
       },
       "C:\\Reports\\", 3, 1,
       "not read: still in use by others after 60 seconds; this run's row not written"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    os.Remove(kLayout);
    Install("CD");
    c.seed(console, history);
    const AgentLine line = Run({"--report", c.report, "--agent-line"}, c.status);
    EXPECT_EQ(line.history.substr(0, std::string(c.history).size()), c.history) << c.name;
    if (c.history[0] == '\0') {
      EXPECT_EQ(line.history, "") << c.name;
    }
    EXPECT_EQ(line.runs, c.runs) << c.name;
    EXPECT_EQ(line.exitCode, c.status) << c.name;
    // This run is in the line whatever became of the file.
    EXPECT_EQ(line.lastCdRelease, kNow) << c.name;
    EXPECT_EQ(line.firstCdRelease, c.runs == 1 ? kNow : "2026-12-01T08:00:00Z") << c.name;
  }
}

TEST_F(AgentLineCheckTest, ASharedReportGivesThisComputersRows) {
  Install("WEB");
  console.AddFile("C:\\Reports\\cd.csv",
                  History({Row("2026-12-01T08:00:00Z", "cd-release", "PC-12"),
                           Row("2026-12-02T08:00:00Z", "other-release", "pc-07.corp.example"),
                           Row("2026-12-03T08:00:00Z", "cd-release", "PC-12")}));
  const AgentLine line = Run({"--agent-line", "--report", "C:\\Reports\\cd.csv"}, 0);
  EXPECT_EQ(line.runs, 2u);
  EXPECT_EQ(line.firstCdRelease, "");
  // Any computer may append a row in this one's name there: not proven.
  EXPECT_EQ(line.history, "a shared report, to which every computer may append");
}

TEST_F(AgentLineCheckTest, ALongHistoryFillsTheLineToItsBound) {
  Install("CD");
  const std::string folder = "C:\\" + std::string(3000, 'x') + "\\";
  const AgentLine line = Run({"--agent-line", "--report", folder}, 3);
  ExpectCutStart(line.history, "not read: the report folder '" + folder + "' could not be found",
                 "history");
  EXPECT_EQ(FormatAgentLine(line).size(), kAgentLineMaxBytes);
  EXPECT_EQ(line.matchedLine, "walivnl CD");
}

}  // namespace
}  // namespace kestrum::testing::agent_line_test
