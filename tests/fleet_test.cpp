#include "summary/fleet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrum::testing {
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
                   const std::optional<std::vector<std::string>>& expected = std::nullopt) {
  FleetTally tally;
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

}  // namespace
}  // namespace kestrum::testing
