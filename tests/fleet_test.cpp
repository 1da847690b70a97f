#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary/fleet_tally.h"
#include "summary/summary_exit.h"
#include "summary/utc_day.h"

namespace kestrum::testing::fleet_test {
namespace {

struct Row {
  const char* computer;
  const char* time;
  const char* answer;
};

// A row's fields as the reader hands them on: views of texts it owns.
struct RowFields {
  std::array<std::string, kReportColumnCount> texts;
  ReportRowReader::Fields Views() const {
    ReportRowReader::Fields views;
    for (std::size_t i = 0; i < texts.size(); ++i) views[i] = texts[i];
    return views;
  }
};

FleetSummary Tally(const std::vector<Row>& rows,
                   const std::optional<std::vector<std::string>>& expected = std::nullopt,
                   std::int64_t latestTime = INT64_MAX) {
  FleetTally tally(latestTime);
  std::size_t line = 2;
  for (const Row& row : rows) {
    const std::string answer = row.answer;
    RowFields fields{{row.computer, row.time, "1.2.0", answer, "", "E",
                      std::string("L-") + row.computer, "", ""}};
    if (answer == "cd-release") fields.texts[ColumnMatchedLine] = "wcaivnl\tCD";
    if (answer == "not-performed") fields.texts[ColumnError] = "5: Access denied.";
    tally.AddRow(line++, fields.Views());
  }
  return tally.Summarise(expected);
}

std::vector<std::string> Computers(const std::vector<ComputerAnswer>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.computer);
  return names;
}

TEST(FleetTallyTest, EachComputerByItsLastRowInTheFile) {
  // The clocks disagree with the file's order; the file's order wins.
  const FleetSummary summary = Tally({
      {"PC-02", "2026-12-10T08:00:00Z", "not-performed"},
      {"PC-01", "2026-12-10T08:00:00Z", "other-release"},
      {"pc-02.corp.example", "2026-12-09T08:00:00Z", "cd-release"},
      {"PC-03", "2026-12-11T08:00:00Z", "no-installation-record"},
      {"Pc-01", "2026-12-01T08:00:00Z", "cd-release"},
      {"PC-04", "2026-12-12T08:00:00Z", "cd-release"},
      {"PC-04", "2026-12-13T08:00:00Z", "other-release"},
      {"PC-05", "2026-12-12T08:00:00Z", "cd-release"},
      {"PC-05", "2026-12-14T08:00:00Z", "cd-release"},
      {"PC-05", "2026-12-15T08:00:00Z", "not-performed"},
  });
  EXPECT_EQ(summary.rows, 10u);
  EXPECT_EQ(summary.computers, 5u);
  EXPECT_EQ(summary.counts, (std::array<std::size_t, 4>{2, 1, 1, 1}));
  EXPECT_EQ(Computers(summary.impacted), (std::vector<std::string>{"PC-01", "PC-02"}));
  EXPECT_EQ(summary.impacted[0].time, "2026-12-01T08:00:00Z");
  EXPECT_EQ(summary.impacted[0].layoutFile, "L-Pc-01");
  EXPECT_EQ(summary.impacted[1].matchedLine, "wcaivnl\tCD");
  // Impacted earlier: the time of the last cd-release row, the latest answer.
  ASSERT_EQ(summary.impactedEarlier.size(), 2u);
  EXPECT_EQ(summary.impactedEarlier[0].computer, "PC-04");
  EXPECT_EQ(summary.impactedEarlier[0].time, "2026-12-12T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[0].latest, Answer::OtherRelease);
  EXPECT_EQ(summary.impactedEarlier[1].computer, "PC-05");
  EXPECT_EQ(summary.impactedEarlier[1].time, "2026-12-14T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[1].latest, Answer::NotPerformed);
  EXPECT_EQ(Computers(summary.notPerformed), (std::vector<std::string>{"PC-05"}));
  EXPECT_EQ(summary.notPerformed[0].error, "5: Access denied.");
  EXPECT_FALSE(summary.missing);
  EXPECT_FALSE(summary.unexpected);
  EXPECT_EQ(SummaryExitCode(summary), 1);
}

TEST(FleetTallyTest, MissingAndUnexpectedAgainstTheList) {
  const FleetSummary summary =
      Tally({{"PC-01", "t", "other-release"},
             {"PC-09", "t", "other-release"},
             {"pc-02", "t", "other-release"}},
            std::vector<std::string>{"pc-01.corp.example", "PC-02", "Pc-03", "PC-00", "pc-03"});
  EXPECT_EQ(*summary.missing, (std::vector<std::string>{"PC-00", "Pc-03"}));
  EXPECT_EQ(*summary.unexpected, (std::vector<std::string>{"PC-09"}));
  EXPECT_EQ(SummaryExitCode(summary), 2);
}

TEST(FleetTallyTest, UnknownAnswersAndUnnamedRowsAreUnreadableAndOnlyTwentyListed) {
  FleetTally tally;
  ReportRowReader::Fields fields{};
  fields[ColumnComputer] = "PC-01";
  fields[ColumnAnswer] = "CD-Release";
  tally.AddRow(2, fields);
  fields[ColumnComputer] = ".corp";
  fields[ColumnAnswer] = "other-release";
  tally.AddRow(3, fields);
  for (std::size_t line = 4; line < 30; ++line) tally.AddUnreadable(line, "broken quoting");
  const FleetSummary summary = tally.Summarise(std::nullopt);
  EXPECT_EQ(summary.rows, 28u);
  EXPECT_EQ(summary.unreadableRows, 28u);
  EXPECT_EQ(summary.computers, 0u);
  ASSERT_EQ(summary.unreadable.size(), kUnreadableListed);
  EXPECT_EQ(summary.unreadable[0].reason, "unknown answer");
  EXPECT_EQ(summary.unreadable[1].line, 3u);
  EXPECT_EQ(summary.unreadable[1].reason, "no computer name");
}

TEST(FleetTallyTest, ExitStatuses) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::optional<std::vector<std::string>> expected;
    int status;
  };
  const Case cases[] = {
      {"all clear",
       {{"A", "t", "other-release"}, {"B", "t", "no-installation-record"}},
       std::nullopt,
       0},
      {"all expected and clear", {{"A", "t", "other-release"}}, std::vector<std::string>{"a"}, 0},
      {"impacted now", {{"A", "t", "cd-release"}}, std::nullopt, 1},
      {"impacted earlier only",
       {{"A", "t", "cd-release"}, {"A", "t", "other-release"}},
       std::nullopt,
       1},
      {"impacted beats not performed",
       {{"A", "t", "cd-release"}, {"B", "t", "not-performed"}},
       std::nullopt,
       1},
      {"not performed",
       {{"A", "t", "other-release"}, {"B", "t", "not-performed"}},
       std::nullopt,
       2},
      {"missing", {{"A", "t", "other-release"}}, std::vector<std::string>{"A", "B"}, 2},
      {"nobody reported", {}, std::nullopt, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SummaryExitCode(Tally(c.rows, c.expected)), c.status) << c.name;

  FleetTally tally;
  tally.AddUnreadable(2, "last line cut short");
  ReportRowReader::Fields fields{};
  fields[ColumnComputer] = "A";
  fields[ColumnAnswer] = "other-release";
  tally.AddRow(3, fields);
  EXPECT_EQ(SummaryExitCode(tally.Summarise(std::nullopt)), 2)
      << "an unreadable row may have been an impacted computer's";
}


// The days as "date computers cd other none not-performed", one a line.
std::string DaysOf(const FleetSummary& summary) {
  std::string text;
  for (const DayCount& day : summary.days) {
    text += day.date + " " + std::to_string(day.computers);
    for (const std::size_t count : day.counts) text += " " + std::to_string(count);
    text += "\n";
  }
  return text;
}

TEST(FleetTallyTest, TheFleetDayByDay) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    const char* days;
  };
  const Case cases[] = {
      {"a gap is carried forward",
       {{"A", "2026-12-01T08:00:00Z", "cd-release"},
        {"B", "2026-12-01T09:00:00Z", "other-release"},
        {"A", "2026-12-04T23:59:59Z", "other-release"}},
       "2026-12-01 2 1 1 0 0\n2026-12-02 2 1 1 0 0\n2026-12-03 2 1 1 0 0\n"
       "2026-12-04 2 0 2 0 0\n"},
      {"a computer that first reports late",
       {{"A", "2026-12-01T08:00:00Z", "other-release"},
        {"B", "2026-12-03T08:00:00Z", "not-performed"},
        {"B", "2026-12-03T09:00:00Z", "cd-release"}},
       "2026-12-01 1 0 1 0 0\n2026-12-02 1 0 1 0 0\n2026-12-03 2 1 1 0 0\n"},
      {"a clock that goes back counts on the computer's day so far",
       {{"A", "2026-12-03T08:00:00Z", "cd-release"},
        {"A", "2026-11-01T08:00:00Z", "other-release"},
        {"B", "2026-12-01T08:00:00Z", "other-release"},
        {"A", "2026-12-02T08:00:00Z", "not-performed"}},
       "2026-12-01 1 0 1 0 0\n2026-12-02 1 0 1 0 0\n2026-12-03 2 0 1 0 1\n"},
      {"a time that is no time counts on the computer's day so far, or the first day",
       {{"A", "yesterday", "cd-release"},
        {"B", "2026-12-02T08:00:00Z", "other-release"},
        {"B", "2026-12-31T25:00:00Z", "cd-release"},
        {"C", "2026-02-30T08:00:00Z", "other-release"},
        {"C", "2026-12-03T08:00:00Z", "other-release"}},
       "2026-12-02 3 2 1 0 0\n2026-12-03 3 2 1 0 0\n"},
      {"before 2008 or after the summary is a wrong clock",
       {{"A", "1980-01-01T00:00:00Z", "cd-release"},
        {"A", "2026-12-02T08:00:00Z", "cd-release"},
        {"B", "2026-12-02T08:00:00Z", "other-release"},
        {"B", "2099-01-01T00:00:00Z", "cd-release"}},
       "2026-12-02 2 2 0 0 0\n"},
      {"no time to count by at all", {{"A", "t", "cd-release"}}, ""},
      {"leap days and the turn of the year",
       {{"A", "2024-02-28T12:00:00Z", "other-release"}, {"A", "2024-03-01T00:00:00Z", "cd-release"}},
       "2024-02-28 1 0 1 0 0\n2024-02-29 1 0 1 0 0\n2024-03-01 1 1 0 0 0\n"},
  };
  const std::int64_t latest = *ParseUtcTime("2026-12-17T09:30:05Z");
  for (const Case& c : cases) EXPECT_EQ(DaysOf(Tally(c.rows, std::nullopt, latest)), c.days) << c.name;
}

TEST(FleetTallyTest, ImpactedSinceTheFirstCdReleaseRow) {
  const FleetSummary summary = Tally({
      {"A", "2026-12-01T08:00:00Z", "other-release"},
      {"A", "2026-12-02T08:00:00Z", "cd-release"},
      {"A", "2026-12-03T08:00:00Z", "cd-release"},
      {"B", "2026-12-01T08:00:00Z", "cd-release"},
      {"B", "2026-12-04T08:00:00Z", "cd-release"},
      {"B", "2026-12-05T08:00:00Z", "other-release"},
  });
  ASSERT_EQ(summary.impacted.size(), 1u);
  EXPECT_EQ(summary.impacted[0].since, "2026-12-02T08:00:00Z");
  EXPECT_EQ(summary.impacted[0].time, "2026-12-03T08:00:00Z");
  ASSERT_EQ(summary.impactedEarlier.size(), 1u);
  EXPECT_EQ(summary.impactedEarlier[0].since, "2026-12-01T08:00:00Z");
  EXPECT_EQ(summary.impactedEarlier[0].time, "2026-12-04T08:00:00Z");
}

}  // namespace
}  // namespace kestrum::testing::fleet_test
