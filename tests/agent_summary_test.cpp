#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "report/agent_line.h"
#include "tests/agent_export_forms.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"
#include "summary/agent_results.h"
#include "summary/fleet_tally.h"
#include "summary/summary_exit.h"
#include "summary/summary_text.h"

namespace kestrum::testing::agent_summary_test {
namespace {

// A line as a device prints it: this run, and what its history says.
AgentLine Line(const std::string& computer, const std::string& time, Answer answer) {
  AgentLine line;
  line.computer = computer;
  line.time = time;
  line.version = "1.10.0";
  line.answer = answer;
  line.exitCode = answer == Answer::CdRelease ? 1 : answer == Answer::NotPerformed ? 2 : 0;
  if (answer == Answer::CdRelease) line.firstCdRelease = line.lastCdRelease = time;
  return line;
}

struct Entry {
  std::string device;
  std::string output;
  std::string state = "fail";
  std::string time = "2026-12-20T10:00:00Z";
};

Entry Printed(const std::string& device, const AgentLine& line) {
  return {device, "some earlier output\n" + FormatAgentLine(line) + "\r\n"};
}

// Each export a file of entries; rows of a report before them, if any.
struct Fleet {
  FleetTally tally;
  AgentResults agents{tally};

  void Rows(const std::vector<std::array<std::string, 3>>& rows) {
    tally.BeginFile("\\\\server\\reports\\cd-check.csv");
    std::size_t line = 2;
    for (const auto& [computer, time, answer] : rows) {
      const std::array<std::string, kReportColumnCount> texts{computer, time, "1.9.0", answer};
      ReportFields fields;
      for (std::size_t i = 0; i < texts.size(); ++i) fields[i] = texts[i];
      tally.AddRow(line++, fields);
    }
    tally.EndFile();
  }

  void Export(const std::string& path, const std::vector<Entry>& entries, bool whole = true) {
    tally.BeginFile(path);
    agents.BeginFile(path);
    std::size_t record = 0;
    for (const Entry& entry : entries) {
      agents.AddRecord({entry.device, entry.output, entry.state, entry.time, ++record});
    }
    if (whole) {
      tally.EndFile();
      agents.EndFile();
    } else {
      tally.DiscardFile();
      agents.DiscardFile();
    }
  }

  FleetSummary Summarise(const std::optional<std::vector<std::string>>& expected = {}) {
    tally.AddAgentDevices(agents.Devices(), agents.Entries());
    FleetSummary summary = tally.Summarise(expected);
    summary.exitCode = SummaryExitCode(summary);
    return summary;
  }
};

std::vector<std::string> Names(const std::vector<ComputerAnswer>& rows) {
  std::vector<std::string> names;
  for (const ComputerAnswer& row : rows) names.push_back(row.computer);
  return names;
}

TEST(AgentSummaryTest, EachDeviceByItsLatestLineWithItsWholeHistory) {
  AgentLine ended = Line("PC-02", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  ended.runs = 5;
  ended.firstCdRelease = "2026-12-01T08:00:00Z";
  ended.lastCdRelease = "2026-12-10T08:00:00Z";
  ended.endTime = "2026-12-11T08:00:00Z";
  ended.endAnswer = Answer::NotPerformed;
  ended.recordRead = "2026-12-12T08:00:00Z";
  AgentLine gone = Line("PC-03", "2026-12-19T08:00:00Z", Answer::NoInstallationRecord);
  gone.recordGoneSince = "2026-12-15T08:00:00Z";
  Fleet fleet;
  // A day's export, then the next: devices' later lines replace earlier ones.
  fleet.Export("day1.json", {Printed("PC-01", Line("PC-01", "2026-12-18T08:00:00Z",
                                                    Answer::OtherRelease)),
                             Printed("pc-02.corp.example", ended), Printed("PC-03", gone)});
  AgentLine now = Line("PC-01", "2026-12-19T08:00:00Z", Answer::CdRelease);
  now.matchedLine = "wcaivnl CD";
  fleet.Export("day2.json", {Printed("PC-01", now),
                             // An older export's line, read later, changes nothing.
                             Printed("PC-02", Line("PC-02", "2026-11-30T08:00:00Z",
                                                   Answer::OtherRelease))});
  const FleetSummary summary = fleet.Summarise();
  EXPECT_EQ(summary.computers, 3u);
  EXPECT_EQ(summary.rows, 5u);
  EXPECT_EQ(summary.unreadableRows, 0u);
  EXPECT_EQ(Names(summary.impacted), std::vector<std::string>{"PC-01"});
  EXPECT_EQ(summary.impacted[0].since, "2026-12-19T08:00:00Z");
  EXPECT_EQ(summary.impacted[0].matchedLine, "wcaivnl CD");
  ASSERT_EQ(summary.impactedEarlier.size(), 1u);
  const EarlierImpact& earlier = summary.impactedEarlier[0];
  EXPECT_EQ(earlier.computer, "PC-02");
  EXPECT_EQ(earlier.since, "2026-12-01T08:00:00Z");
  EXPECT_EQ(earlier.time, "2026-12-10T08:00:00Z");
  EXPECT_EQ(earlier.latest, Answer::OtherRelease);
  EXPECT_EQ(earlier.end.time, "2026-12-11T08:00:00Z");
  EXPECT_EQ(earlier.end.answer, Answer::NotPerformed);
  EXPECT_EQ(earlier.end.recordRead, "2026-12-12T08:00:00Z");
  ASSERT_EQ(summary.recordGone.size(), 1u);
  EXPECT_EQ(summary.recordGone[0].since, "2026-12-15T08:00:00Z");
  EXPECT_TRUE(summary.notAnswered.empty());
  EXPECT_FALSE(summary.sharedReport);
  EXPECT_EQ(summary.lines[1].runs, 5u);
  EXPECT_EQ(summary.exitCode, 1);
}

TEST(AgentSummaryTest, TheEarliestCdReleaseOverAllExportsAndReports) {
  // The device's history was lost between the exports (its folder made anew):
  // the older export still shows it impacted, and a report older still.
  AgentLine older = Line("PC-01", "2026-12-05T08:00:00Z", Answer::OtherRelease);
  older.firstCdRelease = older.lastCdRelease = "2026-12-04T08:00:00Z";
  older.endTime = older.recordRead = "2026-12-05T08:00:00Z";
  older.endAnswer = Answer::OtherRelease;
  Fleet fleet;
  fleet.Rows({{"PC-01", "2026-12-02T08:00:00Z", "cd-release"},
              {"PC-09", "2026-12-02T08:00:00Z", "cd-release"},
              {"PC-10", "2026-12-25T08:00:00Z", "other-release"}});
  fleet.Export("week1.csv", {Printed("PC-01", older)});
  fleet.Export("week2.csv",
               {Printed("PC-01", Line("PC-01", "2026-12-12T08:00:00Z", Answer::OtherRelease)),
                // A report's later row is the latest; the line's cd-release stays.
                Printed("PC-10", Line("PC-10", "2026-12-20T08:00:00Z", Answer::CdRelease)),
                // A line later than the report's cd-release row ends it.
                Printed("PC-09", Line("PC-09", "2026-12-03T08:00:00Z", Answer::OtherRelease))});
  const FleetSummary summary = fleet.Summarise();
  EXPECT_TRUE(summary.impacted.empty());
  ASSERT_EQ(summary.impactedEarlier.size(), 3u);
  EXPECT_EQ(summary.impactedEarlier[0].since, "2026-12-02T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[0].time, "2026-12-04T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[0].end.recordRead, "2026-12-05T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[1].computer, "PC-09");
  EXPECT_EQ(summary.impactedEarlier[1].end.time, "2026-12-03T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[1].end.recordRead, "2026-12-03T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[2].computer, "PC-10");
  EXPECT_EQ(summary.impactedEarlier[2].since, "2026-12-20T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[2].latest, Answer::OtherRelease);
  EXPECT_EQ(summary.exitCode, 1);
}

TEST(AgentSummaryTest, ALineCountsOnlyForTheDeviceTheAgentSaysPrintedIt) {
  AgentLine cut = Line("PC-05", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  std::string cutText = FormatAgentLine(cut);
  cutText.resize(cutText.size() - 6);
  std::string newer = FormatAgentLine(cut);
  newer.replace(newer.find(",1,"), 3, ",2,");
  Fleet fleet;
  fleet.Export("export.json",
               {Printed("PC-04", Line("PC-01", "2026-12-19T08:00:00Z", Answer::OtherRelease)),
                {"PC-05", cutText},
                {"PC-06", newer},
                {"PC-07", "", "pending", "2026-12-18T07:00:00Z"},
                {"PC-08", "cd-release exit 1: wcaivnl in C:\\insttype.lyt", "fail"},
                {"", FormatAgentLine(cut)}});
  const FleetSummary summary = fleet.Summarise(std::vector<std::string>{"PC-07", "PC-99"});
  EXPECT_EQ(summary.computers, 0u);
  EXPECT_TRUE(summary.impacted.empty());
  ASSERT_EQ(summary.unreadable.size(), 4u);
  EXPECT_EQ(summary.unreadable[0].file, "export.json");
  EXPECT_EQ(summary.unreadable[0].line, 1u);
  EXPECT_EQ(summary.unreadable[0].reason, "device PC-04 printed PC-01's line");
  EXPECT_NE(summary.unreadable[1].reason.find("PC-05"), std::string::npos);
  EXPECT_NE(summary.unreadable[2].reason.find("format 2"), std::string::npos);
  EXPECT_EQ(summary.unreadable[3].reason, "the export names no device");
  std::vector<std::string> notAnswered;
  for (const NotAnswered& device : summary.notAnswered) notAnswered.push_back(device.computer);
  EXPECT_EQ(notAnswered, (std::vector<std::string>{"PC-04", "PC-05", "PC-06", "PC-07", "PC-08"}));
  EXPECT_EQ(summary.notAnswered[3].state, "pending");
  EXPECT_EQ(summary.notAnswered[3].time, "2026-12-18T07:00:00Z");
  EXPECT_EQ(summary.notAnswered[3].file, "export.json");
  // Listed as not answered, not as missing too.
  EXPECT_EQ(*summary.missing, std::vector<std::string>{"PC-99"});
  for (const ComputerLine& line : summary.lines) {
    EXPECT_STRNE(line.status, "clear") << line.latest.computer;
  }
  EXPECT_EQ(summary.exitCode, 2);
}

TEST(AgentSummaryTest, ALaterAnswerOrAReportAnswersForADeviceNotAnsweredElsewhere) {
  Fleet fleet;
  fleet.Rows({{"PC-01", "2026-12-02T08:00:00Z", "other-release"}});
  fleet.Export("day1.json", {Printed("PC-02", Line("PC-02", "2026-12-01T08:00:00Z",
                                                    Answer::OtherRelease))});
  fleet.Export("day2.json", {{"PC-01", ""}, {"PC-02", "", "pending"}});
  const FleetSummary summary = fleet.Summarise();
  EXPECT_TRUE(summary.notAnswered.empty());
  EXPECT_EQ(summary.computers, 2u);
  EXPECT_EQ(summary.exitCode, 0);
}

TEST(AgentSummaryTest, AnExportNotReadToItsEndCountsNothing) {
  Fleet fleet;
  fleet.Export("torn.json",
               {Printed("PC-01", Line("PC-01", "2026-12-19T08:00:00Z", Answer::CdRelease)),
                Printed("PC-04", Line("PC-01", "2026-12-19T08:00:00Z", Answer::CdRelease)),
                {"PC-02", ""}},
               false);
  const FleetSummary summary = fleet.Summarise();
  EXPECT_EQ(summary.computers, 0u);
  EXPECT_EQ(summary.rows, 0u);
  EXPECT_TRUE(summary.unreadable.empty());
  EXPECT_TRUE(summary.notAnswered.empty());
}

TEST(AgentSummaryTest, AHistoryTheDeviceCannotProveLeavesTheAnswerNotProven) {
  AgentLine line = Line("PC-01", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  line.history = "the history file may be changed by BUILTIN\\Users";
  Fleet fleet;
  fleet.Export("export.json", {Printed("PC-01", line)});
  const FleetSummary summary = fleet.Summarise();
  ASSERT_EQ(summary.rights.size(), 1u);
  EXPECT_NE(summary.rights[0].error.find("BUILTIN\\Users"), std::string::npos);
  EXPECT_NE(summary.rights[0].path.find("export.json"), std::string::npos);
  EXPECT_EQ(summary.exitCode, 2);
}

TEST(AgentSummaryTest, TheFleetDayByDayFromTheLinesHistory) {
  AgentLine line = Line("PC-01", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  line.firstCdRelease = line.lastCdRelease = "2026-12-17T08:00:00Z";
  line.endTime = line.recordRead = "2026-12-18T08:00:00Z";
  line.endAnswer = Answer::OtherRelease;
  Fleet fleet;
  fleet.Export("export.json", {Printed("PC-01", line)});
  const FleetSummary summary = fleet.Summarise();
  ASSERT_EQ(summary.days.size(), 3u);
  EXPECT_EQ(summary.days[0].date, "2026-12-17");
  EXPECT_EQ(summary.days[0].counts[0], 1u);
  EXPECT_EQ(summary.days[1].counts[1], 1u);
  EXPECT_EQ(summary.days[2].counts[1], 1u);
}

TEST(AgentSummaryTest, TwoDevicesOfOneNameInOneExportSpeakForNeither) {
  // An administrator of another device renamed it PC-01: the name is the
  // device's own to give, so different lines of one name count for neither.
  AgentLine real = Line("PC-01", "2026-12-19T08:00:00Z", Answer::CdRelease);
  real.firstCdRelease = "2026-12-01T08:00:00Z";
  AgentLine impostor = Line("PC-01", "2026-12-19T09:00:00Z", Answer::OtherRelease);
  impostor.firstCdRelease = impostor.lastCdRelease = "2026-12-19T08:00:01Z";
  impostor.endTime = impostor.recordRead = "2026-12-19T08:00:02Z";
  impostor.endAnswer = Answer::OtherRelease;
  const AgentLine other = Line("PC-02", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  Fleet fleet;
  fleet.Export("export.json", {Printed("PC-01", real), Printed("pc-01", impostor),
                               Printed("PC-01", real),
                               // The same line twice is one device listed twice.
                               Printed("PC-02", other), Printed("PC-02", other)});
  const FleetSummary summary = fleet.Summarise();
  EXPECT_TRUE(summary.impactedEarlier.empty());
  EXPECT_TRUE(summary.impacted.empty());
  ASSERT_EQ(summary.unreadable.size(), 2u);
  EXPECT_EQ(summary.unreadable[0].reason, "two entries for device pc-01 with different lines");
  EXPECT_EQ(summary.unreadable[0].line, 2u);
  EXPECT_EQ(summary.unreadable[1].line, 3u);
  ASSERT_EQ(summary.notAnswered.size(), 1u);
  EXPECT_EQ(summary.notAnswered[0].reason, "two entries of its name with different lines");
  EXPECT_EQ(summary.computers, 1u);
  EXPECT_EQ(summary.exitCode, 2);
}

TEST(AgentSummaryTest, AWrongClocksLineNeverPassesOneOfATrustedTime) {
  const std::int64_t latest = 1797379200;  // 2026-12-16T00:00:00Z
  FleetTally tally(latest);
  AgentResults agents(tally, latest);
  const std::vector<std::pair<std::string, AgentLine>> exports = {
      {"day1.json", Line("PC-01", "2031-01-01T08:00:00Z", Answer::OtherRelease)},
      {"day2.json", Line("PC-01", "2026-12-10T08:00:00Z", Answer::CdRelease)},
      {"day3.json", Line("PC-01", "2007-06-01T08:00:00Z", Answer::OtherRelease)},
  };
  std::size_t record = 0;
  for (const auto& [path, line] : exports) {
    tally.BeginFile(path);
    agents.BeginFile(path);
    const std::string output = FormatAgentLine(line);
    agents.AddRecord({"PC-01", output, "fail", "", ++record});
    tally.EndFile();
    agents.EndFile();
  }
  tally.AddAgentDevices(agents.Devices(), agents.Entries());
  const FleetSummary summary = tally.Summarise(std::nullopt);
  ASSERT_EQ(summary.impacted.size(), 1u);
  EXPECT_EQ(summary.impacted[0].time, "2026-12-10T08:00:00Z");
}

TEST(AgentSummaryTest, ANameLongerThanAnyComputersNamesNoDevice) {
  Fleet fleet;
  fleet.Export("export.json", {{std::string(300, 'A'), "", "pending"}});
  const FleetSummary summary = fleet.Summarise();
  ASSERT_EQ(summary.unreadable.size(), 1u);
  EXPECT_EQ(summary.unreadable[0].reason, "the export names no device");
  EXPECT_TRUE(summary.notAnswered.empty());
}

class AgentExportSummaryTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;
  std::string Out() const { return console.PipeBytes(win::STD_OUTPUT_HANDLE); }
};

TEST_F(AgentExportSummaryTest, EveryFormReadThroughTheReportsReaderGivesOneAnswer) {
  AgentLine earlier = Line("PC-01", "2026-12-19T08:00:00Z", Answer::OtherRelease);
  earlier.firstCdRelease = "2026-12-01T08:00:00Z";
  earlier.lastCdRelease = "2026-12-10T08:00:00Z";
  earlier.endTime = earlier.recordRead = "2026-12-11T08:00:00Z";
  earlier.endAnswer = Answer::OtherRelease;
  // A hostile layout path: the page escapes it, the text keeps it on its line.
  earlier.layoutFile = "C:\\<b>\\=cmd|' /c calc'!A0";
  const std::vector<FixtureDevice> devices = {
      {"pc-01.corp.example", "Checking...\n" + FormatAgentLine(earlier), "success",
       "2026-12-19T08:01:00Z", "0"},
      {"PC-02", FormatAgentLine(Line("PC-02", "2026-12-19T08:00:00Z", Answer::OtherRelease)),
       "success", "2026-12-19T08:01:00Z", "0"},
      {"PC-04", FormatAgentLine(earlier), "success", "2026-12-19T08:01:00Z", "0"},
      {"PC-05", "", "pending", "2026-12-18T07:00:00Z", ""},
  };
  const std::string expected =
      "\"impactedEarlier\":[{\"computer\":\"PC-01\",\"time\":\"2026-12-10T08:00:00Z\","
      "\"since\":\"2026-12-01T08:00:00Z\",\"answer\":\"other-release\",\"end\":{\"time\":"
      "\"2026-12-11T08:00:00Z\",\"answer\":\"other-release\",\"recordRead\":"
      "\"2026-12-11T08:00:00Z\"}}]";
  const struct {
    const char* name;
    RenderedExport rendered;
  } forms[] = {
      {"Windows PowerShell 5.1", GraphJsonExport(devices, {JsonFlavour::Ps51})},
      {"PowerShell 7", GraphJsonExport(devices, {JsonFlavour::Ps7})},
      {"REST pages", GraphJsonExport(devices, {JsonFlavour::Rest})},
      {"Intune's CSV", IntuneCsvExport(devices, {})},
      {"Configuration Manager's CSV", ConfigMgrCsvExport(devices, {})},
  };
  for (const auto& form : forms) {
    FakeConsoleServices console;
    console.AddFolder("\\\\fileserver\\exports");
    const std::string path = "\\\\fileserver\\exports\\export";
    console.AddFile(path, form.rendered.bytes);
    EXPECT_EQ(RunCli(console, {"--summary", path, "--json"}), 1) << form.name;
    const std::string out = console.PipeBytes(win::STD_OUTPUT_HANDLE);
    EXPECT_NE(out.find(expected), std::string::npos) << form.name << ": " << out;
    EXPECT_NE(out.find("\"computers\":2,"), std::string::npos) << form.name;
    EXPECT_NE(out.find("device PC-04 printed PC-01's line"), std::string::npos) << form.name;
    EXPECT_NE(out.find("\"notAnswered\":[{\"computer\":\"PC-04\""), std::string::npos)
        << form.name;
    EXPECT_NE(out.find("{\"computer\":\"PC-05\",\"state\":\""), std::string::npos)
        << form.name;
    // An agent's export is no shared report: nobody appends in another's name.
    EXPECT_EQ(RunCli(console, {"--summary", path}), 1) << form.name;
    EXPECT_EQ(console.PipeBytes(win::STD_OUTPUT_HANDLE).find(kSharedReportNote),
              std::string::npos)
        << form.name;
    EXPECT_NE(out.find("\"rights\":[]"), std::string::npos) << form.name;
    EXPECT_EQ(console.OpenHandleCount(), 0) << form.name;
  }
}

TEST_F(AgentExportSummaryTest, AnExportThatComputersMayAppendToIsNotProven) {
  // A shared report that a computer began with an export's header: every
  // computer may append there, which a report allows and an export not.
  const std::vector<FixtureDevice> devices = {
      {"PC-01", FormatAgentLine(Line("PC-01", "2026-12-15T08:00:00Z", Answer::OtherRelease)),
       "success", "2026-12-15T08:01:00Z", "0"}};
  const std::string path = "\\\\fileserver\\reports\\cd-check.csv";
  console.AddFolder("\\\\fileserver\\reports");
  console.AddFile(path, IntuneCsvExport(devices, {}).bytes);
  console.SetSecurity(path, "S-1-5-32-544",
                      {{"S-1-5-32-544", win::GENERIC_ALL},
                       {"S-1-5-21-1000-2000-3000-515", win::FILE_APPEND_DATA | win::GENERIC_READ}});
  EXPECT_EQ(RunCli(console, {"--summary", path, "--json"}), 2);
  EXPECT_NE(Out().find("\"rights\":[{\"path\":\"" + std::string("\\\\\\\\fileserver")),
            std::string::npos)
      << Out();
}

TEST_F(AgentExportSummaryTest, OnlyAReportStandsWhereAComputerFilesItsOwnAnswer) {
  const std::vector<FixtureDevice> devices = {
      {"PC-01", FormatAgentLine(Line("PC-01", "2026-12-19T08:00:00Z", Answer::OtherRelease)),
       "success", "2026-12-19T08:01:00Z", "0"}};
  console.AddFolder("\\\\fileserver\\reports\\computers");
  console.AddFile("\\\\fileserver\\reports\\computers\\PC-01.csv",
                  IntuneCsvExport(devices, {}).bytes);
  EXPECT_EQ(RunCli(console, {"--summary", "\\\\fileserver\\reports\\computers\\", "--json"}),
            2);
  EXPECT_NE(Out().find("is not a report of this program"), std::string::npos) << Out();
  EXPECT_NE(Out().find("\"computers\":0,"), std::string::npos);
}

}  // namespace
}  // namespace kestrum::testing::agent_summary_test
