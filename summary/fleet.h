// The fleet from the shared report: each computer's latest answer, the
// computers that were impacted before their latest answer, and the rows
// that could not be read. A computer's latest answer is its last row in the
// file: rows are appended in the order they happen, and no computer's clock
// is trusted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/answer.h"
#include "report/report_format.h"
#include "report/report_rights.h"
#include "summary/computer_index.h"
#include "summary/fleet_days.h"
#include "summary/utc_day.h"

namespace kestrum {

/// How computers are matched: the first label of a dotted name, in upper
/// case (ASCII letters), so that "pc-07.corp.example" is "PC-07".
std::string ComputerKey(std::string_view name);

struct ComputerAnswer {
  std::string computer;
  std::string time;
  /// The time of its first cd-release row, as written; empty if none.
  std::string since;
  std::string layoutFile;
  std::string matchedLine;
  std::string error;
};

struct EarlierImpact {
  std::string computer;
  /// Of its last cd-release row.
  std::string time;
  /// Of its first cd-release row.
  std::string since;
  Answer latest = Answer::NotPerformed;
};

/// One computer as a line of its own, for a spreadsheet: reported, or
/// expected and never reported (`missing`).
struct ComputerLine {
  /// "impacted", "impacted-earlier", "not-performed", "clear" or "missing".
  const char* status = "missing";
  /// Of its latest row; since is its first cd-release row's time.
  ComputerAnswer latest;
  Answer answer = Answer::NotPerformed;
  std::size_t runs = 0;
  /// Of its last cd-release row; empty if none.
  std::string lastCdRelease;
  /// With an expected list only: whether it is in the list.
  std::optional<bool> expected;
};

struct UnreadableRow {
  /// The file the line is in, as it was opened.
  std::string file;
  std::size_t line = 0;
  std::string reason;
};

/// A file among the reports that could not be read as one.
struct UnreadableFile {
  std::string path;
  std::string reason;
};

/// A report that accounts besides administrators may change or delete
/// (or whose rights could not be read): its rows are counted, but the
/// fleet's answer is not proven.
struct RightsWarning {
  std::string path;
  std::vector<std::string> accounts;
  /// Why its rights could not be read; empty when they were.
  std::string error;
};

/// At most this many unreadable rows, as many unreadable files and as many
/// files with rights to warn of are listed; all are counted.
inline constexpr std::size_t kUnreadableListed = 20;

/// The reason for a row in a computer's own file that names another computer.
inline constexpr char kRowOfAnotherComputer[] = "row of another computer";

struct FleetSummary {
  /// Filled in by the caller: the report's path as given, the time of the
  /// summary (UTC, ending in Z), the program's version and the exit status.
  std::string report;
  std::string time;
  std::string version;
  int exitCode = 0;
  /// Filled in by the caller: the report files read.
  std::size_t reports = 0;

  std::size_t rows = 0;
  std::size_t unreadableRows = 0;
  std::size_t computers = 0;
  /// Computers by latest answer, indexed by Answer.
  std::array<std::size_t, 4> counts{};
  std::vector<ComputerAnswer> impacted;
  std::vector<EarlierImpact> impactedEarlier;
  std::vector<ComputerAnswer> notPerformed;
  /// With an expected list only.
  std::optional<std::vector<std::string>> missing;
  std::optional<std::vector<std::string>> unexpected;
  std::vector<UnreadableRow> unreadable;
  std::size_t unreadableFileCount = 0;
  std::vector<UnreadableFile> unreadableFiles;
  std::size_t rightsWarningCount = 0;
  std::vector<RightsWarning> rights;
  /// A shared report was read: any computer may append a row in any
  /// computer's name there.
  bool sharedReport = false;
  std::vector<DayCount> days;
  /// Every computer, the missing included, by name.
  std::vector<ComputerLine> lines;
};

/// Takes the report's rows in file order, in memory that grows with the
/// number of computers, not of rows.
class FleetTally final : public ReportRows {
 public:
  /// Times before 2008 (before the product) or after `latestTime` (seconds
  /// since 1970; the summary's own time and a day) come from a wrong clock,
  /// and count as no time at all.
  explicit FleetTally(std::int64_t latestTime = INT64_MAX) : latestTime_(latestTime) {}
  /// The rows that follow are in the file at `path`; with an `owner`, it is
  /// that computer's own file, and a row of another computer in it is
  /// unreadable: it must never change another computer's answer.
  void BeginFile(std::string_view path, std::optional<std::string> owner = std::nullopt);
  /// A row of the report's width, as ReportRowReader hands it on.
  void AddRow(std::size_t line, const ReportRowReader::Fields& fields) override;
  void AddUnreadable(std::size_t line, const char* reason) override;
  /// A file among the reports that could not be read as a report.
  void AddUnreadableFile(std::string path, std::string reason);
  /// A file read whose rights let others than administrators change it.
  void AddRights(std::string path, FileRights rights);
  /// A shared report was read (any computer may append to it).
  void SharedReportRead() { sharedReport_ = true; }
  /// `expected`: the names of an expected list, if one was given.
  FleetSummary Summarise(const std::optional<std::vector<std::string>>& expected) const;

 private:
  struct Computer {
    Answer latest = Answer::NotPerformed;
    ComputerAnswer row;  // row.since: of the first cd-release row
    bool everCd = false;
    std::string lastCdTime;
    std::size_t runs = 0;
    // The latest time that counted, never going back, and its day.
    std::int64_t time = INT64_MIN;
    std::int64_t day = FleetDays::kFirstDay;
  };
  std::int64_t latestTime_;
  FleetDays days_;
  UtcTimeReader times_;
  ComputerIndex index_;
  std::vector<Computer> computers_;  // by number in index_
  std::string key_;
  std::size_t rows_ = 0;
  std::size_t unreadableRows_ = 0;
  std::vector<UnreadableRow> unreadable_;
  std::string file_;
  std::optional<std::string> owner_;
  std::size_t unreadableFileCount_ = 0;
  std::vector<UnreadableFile> unreadableFiles_;
  std::size_t rightsWarningCount_ = 0;
  std::vector<RightsWarning> rights_;
  bool sharedReport_ = false;
};

/// The summary's exit status: 1 a computer impacted now or earlier; else 2
/// when a computer's test was not performed or it never reported, a row or
/// a file could not be read, a report's rights let others change it, or no
/// computer reported at all; else 0.
int SummaryExitCode(const FleetSummary& summary);

}  // namespace kestrum
