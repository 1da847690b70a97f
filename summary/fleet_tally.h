// The fleet from the reports' rows: each computer's latest answer, the
// computers that were impacted before their latest answer, and the rows
// that could not be read. A computer's latest answer is its last row read:
// rows are appended in the order they happen, and no computer's clock is
// trusted. A file's rows count only once the file was read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/answer.h"
#include "report/report_format.h"
#include "report/report_rights.h"
#include "summary/agent_results.h"
#include "summary/computer_index.h"
#include "summary/fleet.h"
#include "summary/fleet_days.h"
#include "summary/utc_day.h"

namespace kestrum {

/// Takes the report's rows in file order, in memory that grows with the
/// number of computers, not of rows.
class FleetTally final : public ReportRows {
 public:
  /// Times before 2008 (before the product) or after `latestTime` (seconds
  /// since 1970; the summary's own time and a day) come from a wrong clock,
  /// and count as no time at all.
  explicit FleetTally(std::int64_t latestTime = INT64_MAX) : latestTime_(latestTime) {}
  /// The rows that follow are in the file at `path`; with a `computer`, it
  /// is that computer's own file, and a row of another computer in it is
  /// unreadable: it must never change another computer's answer. They count
  /// once EndFile says the file was read to its end; DiscardFile takes back
  /// all of them, its unreadable rows too.
  void BeginFile(std::string_view path, std::optional<std::string> computer = std::nullopt);
  void EndFile();
  void DiscardFile();
  /// A row of the report's width, as ReportRowReader hands it on.
  void AddRow(std::size_t line, const ReportRowReader::Fields& fields) override;
  void AddUnreadable(std::size_t line, const char* reason) override;
  /// A file among the reports that could not be read as a report.
  void AddUnreadableFile(std::string path, std::string reason);
  /// A file read whose rights let others than administrators change it.
  void AddRights(std::string path, FileRights rights);
  /// The devices of the agents' exports, once every file is read (`entries`
  /// of them counted as rows): each merged by its line's own time with the
  /// computer of its name, its earliest cd-release the earliest over every
  /// source; a device without a line, and without rows, is not answered.
  void AddAgentDevices(const std::map<std::string, AgentDevice>& devices, std::size_t entries);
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
    // Its last cd-release row's time, if it could be read.
    std::optional<std::int64_t> lastCdSeconds;
    // Its first cd-release row's time (row.since), if it could be read.
    std::optional<std::int64_t> sinceSeconds;
    std::size_t runs = 0;
    // The latest time that counted, never going back, and its day.
    std::int64_t time = INT64_MIN;
    std::int64_t day = FleetDays::kFirstDay;
    // The number of the last file that changed it.
    std::uint32_t file = 0;
    // Its last record in days_: a change of the same day in the same file
    // goes into it.
    std::size_t dayRecord = FleetDays::kNoRecord;
    // Where its cd-release rows end, and whether the rows after the last
    // one have yet to show it (none yet, or none that read the record in a
    // later second).
    CdReleaseEnd end;
    enum class Ending : std::uint8_t { None, AwaitingRow, AwaitingRecord, Known };
    Ending ending = Ending::None;
    // Whether a row found the product installed; the first no-record row
    // after the last that did.
    bool everInstalled = false;
    std::string goneSince;
  };
  // Where the file being read began, to go back to if it fails: the counts,
  // and each computer it changed as it was before (those it added go).
  struct FileStart {
    std::size_t rows, unreadableRows, unreadableListed, computers;
    FleetDays::Mark days;
  };
  std::uint32_t fileNumber_ = 0;
  FileStart fileStart_{};
  std::vector<std::pair<std::uint32_t, Computer>> changed_;
  std::int64_t latestTime_;
  FleetDays days_;
  UtcTimeReader times_;
  ComputerIndex index_;
  void AddAgentDevice(const std::string& key, const AgentDevice& device);
  std::vector<Computer> computers_;  // by number in index_
  std::vector<std::pair<std::string, NotAnswered>> notAnswered_;  // by key
  std::string key_;
  std::size_t rows_ = 0;
  std::size_t unreadableRows_ = 0;
  std::vector<UnreadableRow> unreadable_;
  std::string file_;
  std::optional<std::string> computer_;
  std::size_t unreadableFileCount_ = 0;
  std::vector<UnreadableFile> unreadableFiles_;
  std::size_t rightsWarningCount_ = 0;
  std::vector<RightsWarning> rights_;
  bool sharedReport_ = false;
};

}  // namespace kestrum
