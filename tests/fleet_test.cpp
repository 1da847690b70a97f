#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "summary/fleet_tally.h"
#include "summary/summary_exit.h"
#include "summary/utc_day.h"

namespace kestrum::testing::fleet_test {
namespace {

struct Row {
  std::string computer;
  std::string time;
  std::string answer;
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

void AddRows(FleetTally& tally, const std::vector<Row>& rows) {
  std::size_t line = 2;
  for (const Row& row : rows) {
    RowFields fields{
        {row.computer, row.time, "1.2.0", row.answer, "", "E", "L-" + row.computer, "", ""}};
    if (row.answer == "cd-release") fields.texts[ColumnMatchedLine] = "wcaivnl\tCD";
    if (row.answer == "not-performed") fields.texts[ColumnError] = "5: Access denied.";
    tally.AddRow(line++, fields.Views());
  }
}

FleetSummary Tally(const std::vector<Row>& rows,
                   const std::optional<std::vector<std::string>>& expected = std::nullopt,
                   std::int64_t latestTime = INT64_MAX) {
  FleetTally tally(latestTime);
  AddRows(tally, rows);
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
      {"changes back and forth within a day, some with no time at all",
       {{"A", "t", "cd-release"},
        {"A", "t", "other-release"},
        {"A", "t", "cd-release"},
        {"B", "2026-12-02T08:00:00Z", "other-release"},
        {"A", "2026-12-03T08:00:00Z", "other-release"},
        {"A", "2026-12-03T09:00:00Z", "cd-release"},
        {"A", "2026-12-03T10:00:00Z", "other-release"},
        {"B", "2026-12-03T11:00:00Z", "not-performed"},
        {"B", "2026-12-03T12:00:00Z", "other-release"}},
       "2026-12-02 2 1 1 0 0\n2026-12-03 2 0 2 0 0\n"},
      {"leap days and the turn of the year",
       {{"A", "2024-02-28T12:00:00Z", "other-release"},
        {"A", "2024-03-01T00:00:00Z", "cd-release"}},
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

TEST(FleetTallyTest, TheReviewWindowSpansTheEarliestAndLatestCdReleaseRowsInAnyFileOrder) {
  // A file set aside in December read before November's archive: the window
  // still opens in November and ends in December, where the other release
  // was read.
  FleetTally tally;
  tally.BeginFile("set-aside\\PC-07.csv");
  AddRows(tally, {{"PC-07", "2026-12-01T08:00:00Z", "cd-release"},
                  {"PC-07", "2026-12-10T08:00:00Z", "cd-release"},
                  {"PC-07", "2026-12-11T08:00:00Z", "other-release"}});
  tally.EndFile();
  tally.BeginFile("2026-11\\computers\\PC-07.csv");
  AddRows(tally, {{"PC-07", "2026-11-05T08:00:00Z", "cd-release"},
                  {"PC-07", "2026-11-30T08:00:00Z", "cd-release"}});
  tally.EndFile();
  const FleetSummary summary = tally.Summarise(std::nullopt);
  // The last row read is a cd-release row: impacted now, by the file order.
  ASSERT_EQ(summary.impacted.size(), 1u);
  EXPECT_EQ(summary.impacted[0].since, "2026-11-05T08:00:00Z");
  ASSERT_EQ(summary.lines.size(), 1u);
  EXPECT_EQ(summary.lines[0].lastCdRelease, "2026-12-10T08:00:00Z");
}

TEST(FleetTallyTest, WhereTheCdReleaseRowsEnd) {
  // One computer a case: the end is the row after its LAST cd-release row,
  // and only an other-release row of a later second than that row reads
  // the record without it.
  const auto at = [](const char* dayAndTime) { return std::string("2026-12-") + dayAndTime + "Z"; };
  struct Case {
    const char* name;
    std::vector<Row> rows;  // all of computer A
    std::string lastCd, time;
    Answer answer;
    std::string recordRead;
  };
  const auto rows = [](std::vector<std::pair<std::string, const char*>> timed) {
    std::vector<Row> list;
    for (auto& [time, answer] : timed) list.push_back({"A", time, answer});
    return list;
  };
  const Case cases[] = {
      {"two episodes, then other-release",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("02T08:00:00"), "other-release"},
             {at("03T08:00:00"), "cd-release"},
             {at("04T08:00:00"), "other-release"}}),
       at("03T08:00:00"), at("04T08:00:00"), Answer::OtherRelease, at("04T08:00:00")},
      {"two episodes, then not performed",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("02T08:00:00"), "other-release"},
             {at("03T08:00:00"), "cd-release"},
             {at("04T08:00:00"), "not-performed"}}),
       at("03T08:00:00"), at("04T08:00:00"), Answer::NotPerformed, ""},
      {"two episodes, each read a row after its end",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("02T08:00:00"), "not-performed"},
             {at("03T08:00:00"), "other-release"},
             {at("04T08:00:00"), "cd-release"},
             {at("05T08:00:00"), "no-installation-record"},
             {at("06T08:00:00"), "other-release"}}),
       at("04T08:00:00"), at("05T08:00:00"), Answer::NoInstallationRecord, at("06T08:00:00")},
      {"two episodes, the second never read",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("02T08:00:00"), "not-performed"},
             {at("03T08:00:00"), "other-release"},
             {at("04T08:00:00"), "cd-release"},
             {at("05T08:00:00"), "not-performed"}}),
       at("04T08:00:00"), at("05T08:00:00"), Answer::NotPerformed, ""},
      {"the second episode ends within its second",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("02T08:00:00"), "other-release"},
             {at("03T08:00:00"), "cd-release"},
             {at("03T08:00:00"), "other-release"}}),
       at("03T08:00:00"), at("03T08:00:00"), Answer::OtherRelease, ""},
      {"other-release in the same second, again and again",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("01T08:00:00"), "other-release"},
             {at("01T08:00:00"), "other-release"}}),
       at("01T08:00:00"), at("01T08:00:00"), Answer::OtherRelease, ""},
      {"the same second, then the next",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("01T08:00:00"), "other-release"},
             {at("01T08:00:01"), "other-release"}}),
       at("01T08:00:00"), at("01T08:00:00"), Answer::OtherRelease, at("01T08:00:01")},
      {"the next second at once",
       rows({{at("01T08:00:00"), "cd-release"}, {at("01T08:00:01"), "other-release"}}),
       at("01T08:00:00"), at("01T08:00:01"), Answer::OtherRelease, at("01T08:00:01")},
      {"not performed, then other-release, all in one second",
       rows({{at("01T08:00:00"), "cd-release"},
             {at("01T08:00:00"), "not-performed"},
             {at("01T08:00:00"), "other-release"}}),
       at("01T08:00:00"), at("01T08:00:00"), Answer::NotPerformed, ""},
      {"a clock that went back",
       rows({{at("01T08:00:05"), "cd-release"}, {at("01T08:00:04"), "other-release"}}),
       at("01T08:00:05"), at("01T08:00:04"), Answer::OtherRelease, ""},
      {"a cd-release row without a time to tell by",
       rows({{"t", "cd-release"}, {at("02T08:00:00"), "other-release"}}), "t", at("02T08:00:00"),
       Answer::OtherRelease, ""},
      {"an other-release row without a time, then one with",
       rows({{at("01T08:00:00"), "cd-release"},
             {"t", "other-release"},
             {at("02T08:00:00"), "other-release"}}),
       at("01T08:00:00"), "t", Answer::OtherRelease, at("02T08:00:00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FleetSummary summary = Tally(c.rows);
    ASSERT_EQ(summary.impactedEarlier.size(), 1u);
    const EarlierImpact& impact = summary.impactedEarlier[0];
    EXPECT_EQ(impact.time, c.lastCd);
    EXPECT_EQ(impact.end.time, c.time);
    EXPECT_EQ(impact.end.answer, c.answer);
    EXPECT_EQ(impact.end.recordRead, c.recordRead);
    ASSERT_EQ(summary.lines.size(), 1u);
    EXPECT_EQ(summary.lines[0].end.recordRead, c.recordRead) << "the CSV's";
  }
}

// A time as the report writes it, of a moment after 1970.
std::string TimeAt(std::int64_t seconds) {
  const auto two = [](std::int64_t n) {
    return std::string(n < 10 ? "0" : "") + std::to_string(n);
  };
  const std::int64_t inDay = seconds % kSecondsPerDay;
  return DateOfDay(seconds / kSecondsPerDay) + "T" + two(inDay / 3600) + ":" +
         two(inDay / 60 % 60) + ":" + two(inDay % 60) + "Z";
}

// The days as DaysOf gives them, counted by hand from rows whose times are
// all right and never go back: every computer by its last row of the day
// or before.
std::string DaysByHand(const std::vector<Row>& rows) {
  std::vector<std::int64_t> dayOf;
  for (const Row& row : rows) dayOf.push_back(DayOf(*ParseUtcTime(row.time)));
  std::string text;
  for (std::int64_t day = dayOf.front(); day <= dayOf.back(); ++day) {
    std::map<std::string, Answer> latest;
    for (std::size_t i = 0; i < rows.size() && dayOf[i] <= day; ++i) {
      latest[rows[i].computer] = *AnswerNamed(rows[i].answer);
    }
    std::array<std::size_t, 4> counts{};
    for (const auto& [computer, answer] : latest) ++counts[static_cast<std::size_t>(answer)];
    text += DateOfDay(day) + " " + std::to_string(latest.size());
    for (const std::size_t count : counts) text += " " + std::to_string(count);
    text += "\n";
  }
  return text;
}

TEST(FleetTallyTest, AnswersThatChangeOnEveryRowGiveEachDayAsItEnded) {
  // A alternates every hour (a day of it ends where it began), B every
  // seven, C from the third day on every five; in one file and in three
  // that cut days in two.
  const std::int64_t start = *ParseUtcTime("2026-12-01T00:30:00Z");
  std::vector<Row> rows;
  for (std::int64_t hour = 0; hour < 5 * 24 + 3; ++hour) {
    const std::string time = TimeAt(start + hour * 3600);
    rows.push_back({"A", time, hour % 2 ? "other-release" : "cd-release"});
    if (hour % 7 == 0) rows.push_back({"B", time, hour % 14 ? "not-performed" : "other-release"});
    if (hour >= 50 && hour % 5 == 0) {
      rows.push_back({"C", time, hour % 10 ? "no-installation-record" : "cd-release"});
    }
  }
  const std::string byHand = DaysByHand(rows);
  ASSERT_EQ(byHand.substr(byHand.rfind("2026")), "2026-12-06 3 2 0 0 1\n");
  EXPECT_EQ(DaysOf(Tally(rows)), byHand);

  FleetTally inThree;
  const std::size_t cuts[] = {0, rows.size() / 3, rows.size() * 2 / 3, rows.size()};
  for (std::size_t file = 0; file < 3; ++file) {
    inThree.BeginFile("part" + std::to_string(file) + ".csv");
    AddRows(inThree, std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(cuts[file]),
                                      rows.begin() + static_cast<std::ptrdiff_t>(cuts[file + 1])));
    inThree.EndFile();
  }
  EXPECT_EQ(DaysOf(inThree.Summarise(std::nullopt)), byHand);
}

TEST(FleetDaysTest, AComputersChangesOfOneDayInOneFileAreOneRecord) {
  FleetDays days;
  days.BeginFile();
  struct Computer {
    Answer answer;
    std::size_t last = FleetDays::kNoRecord;
  };
  Computer a{Answer::CdRelease}, b{Answer::OtherRelease};
  a.last = days.Count(FleetDays::kFirstDay, true, Answer::NotPerformed, a.answer, a.last);
  b.last = days.Count(FleetDays::kFirstDay, true, Answer::NotPerformed, b.answer, b.last);
  // Turns (interleaved, so that neither's record is the last one made).
  const auto turn = [&](std::int64_t day, int times) {
    for (int i = 0; i < times; ++i) {
      for (Computer* computer : {&a, &b}) {
        const Answer next =
            computer->answer == Answer::CdRelease ? Answer::OtherRelease : Answer::CdRelease;
        computer->last = days.Count(day, false, computer->answer, next, computer->last);
        computer->answer = next;
      }
    }
  };
  turn(FleetDays::kFirstDay, 1000);
  EXPECT_EQ(days.Now().changes, 2u) << "the first day, without a time";
  const std::int64_t day = *ParseUtcTime("2026-12-01T08:00:00Z") / kSecondsPerDay;
  turn(day, 1001);
  EXPECT_EQ(days.Now().changes, 4u);
  days.BeginFile();
  turn(day, 1000);
  EXPECT_EQ(days.Now().changes, 6u) << "a new file's changes of the day are records of its own";
  const std::vector<DayCount> counted = days.Days();
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].computers, 2u);
  EXPECT_EQ(counted[0].counts[static_cast<std::size_t>(Answer::CdRelease)], 1u);
  EXPECT_EQ(counted[0].counts[static_cast<std::size_t>(Answer::OtherRelease)], 1u);
}

TEST(FleetTallyTest, AFileDiscardedAfterChangesOfADayLeavesTheEarlierDaysAsTheyWere) {
  const std::vector<Row> first = {{"A", "2026-12-01T08:00:00Z", "cd-release"},
                                  {"A", "2026-12-02T08:00:00Z", "other-release"},
                                  {"B", "2026-12-02T08:00:00Z", "other-release"}};
  // Changes of the days the first file's records are of, then of a later one.
  const std::vector<Row> failed = {{"A", "2026-12-02T09:00:00Z", "cd-release"},
                                   {"B", "2026-12-02T09:00:00Z", "not-performed"},
                                   {"A", "2026-12-03T08:00:00Z", "other-release"},
                                   {"A", "2026-12-03T09:00:00Z", "cd-release"}};
  // A new computer's record where the discarded file's was, then A again.
  const std::vector<Row> last = {{"C", "2026-12-03T10:00:00Z", "cd-release"},
                                 {"A", "2026-12-03T11:00:00Z", "not-performed"}};
  const auto tally = [&](bool withFailed) {
    FleetTally fleet;
    fleet.BeginFile("first.csv");
    AddRows(fleet, first);
    fleet.EndFile();
    if (withFailed) {
      fleet.BeginFile("failed.csv");
      AddRows(fleet, failed);
      fleet.DiscardFile();
    }
    fleet.BeginFile("last.csv");
    AddRows(fleet, last);
    fleet.EndFile();
    return DaysOf(fleet.Summarise(std::nullopt));
  };
  const std::string days = "2026-12-01 1 1 0 0 0\n2026-12-02 2 0 2 0 0\n2026-12-03 3 1 1 0 1\n";
  EXPECT_EQ(tally(false), days);
  EXPECT_EQ(tally(true), days);
}

}  // namespace
}  // namespace kestrum::testing::fleet_test
