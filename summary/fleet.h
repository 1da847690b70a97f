// The fleet as a summary shows it: each computer's latest answer, the
// computers that were impacted before their latest answer, and the rows and
// files that could not be read. FleetTally (fleet_tally.h) makes it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/answer.h"
#include "report/report_rights.h"
#include "summary/fleet_days.h"

namespace kestrum {

struct ComputerAnswer {
  std::string computer;
  std::string time;
  /// The time of its first cd-release row, as written; empty if none.
  std::string since;
  std::string layoutFile;
  std::string matchedLine;
  std::string error;
};

/// Where a computer's cd-release rows end: the first row after its last
/// one. Only an answer that read the installation record (other-release)
/// shows that the CD release was gone; after a test not performed or no
/// record, the end is not known from the report until such a row.
struct CdReleaseEnd {
  /// Of the first row after the last cd-release row; empty if none came.
  std::string time;
  Answer answer = Answer::NotPerformed;
  /// Of the first other-release row after the last cd-release row (the
  /// same row when that was one); empty if none came.
  std::string recordRead;
};

struct EarlierImpact {
  std::string computer;
  /// Of its last cd-release row.
  std::string time;
  /// Of its first cd-release row.
  std::string since;
  Answer latest = Answer::NotPerformed;
  CdReleaseEnd end;
};

/// A computer whose latest answer is no installation record after rows
/// that found the product installed (any release): removed, or the
/// computer installed anew. The record can no longer tell how the state
/// modules were first installed, so the Alert decides for it.
struct RecordGone {
  std::string computer;
  /// Of its first no-record row after its last row that found a record.
  std::string since;
};

/// One computer as a line of its own, for a spreadsheet: reported, or
/// expected and never reported (`missing`).
struct ComputerLine {
  /// "impacted", "impacted-earlier", "not-performed", "record-gone",
  /// "clear", "not-answered" or "missing".
  const char* status = "missing";
  /// Of its latest row; since is its first cd-release row's time.
  ComputerAnswer latest;
  Answer answer = Answer::NotPerformed;
  std::size_t runs = 0;
  /// Of its last cd-release row; empty if none.
  std::string lastCdRelease;
  /// Where its cd-release rows end, if it had any.
  CdReleaseEnd end;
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

/// A report, or a folder of reports (its path ending in a separator), that
/// accounts besides administrators may change or delete (or whose rights
/// could not be read): its rows are counted, but the fleet's answer is not
/// proven.
struct RightsWarning {
  std::string path;
  std::vector<std::string> accounts;
  /// Why its rights could not be read; empty when they were.
  std::string error;
};

/// A computer whose cd-release rows were in a file whose rows were not
/// counted (made by another account, or a copy by its name): until the
/// file's maker is checked, it is to be taken as impacted earlier.
struct CdReleaseNotCounted {
  /// Its key, as the rows named it.
  std::string computer;
  /// Of its first and last cd-release row in that file, as written.
  std::string since;
  std::string time;
  /// The file, as it was opened, and why its rows were not counted.
  std::string file;
  std::string reason;
};

/// A device that an agent's export lists without a line of this program
/// that counted (pending, not run, a script error, an older script's text,
/// a line cut or of another computer), nor any row of a report: its answer
/// is not known, and it is never counted clear.
struct NotAnswered {
  /// As the agent names it.
  std::string computer;
  /// The agent's state and its time, as the export gives them.
  std::string state;
  std::string time;
  /// The export, as it was opened, and why no line counted.
  std::string file;
  std::string reason;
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
  std::vector<RecordGone> recordGone;
  /// Devices of the agents' exports without an answer, by name.
  std::vector<NotAnswered> notAnswered;
  /// With an expected list only; the not answered are not missing too.
  std::optional<std::vector<std::string>> missing;
  std::optional<std::vector<std::string>> unexpected;
  std::vector<UnreadableRow> unreadable;
  std::size_t unreadableFileCount = 0;
  std::vector<UnreadableFile> unreadableFiles;
  std::size_t rightsWarningCount = 0;
  std::vector<RightsWarning> rights;
  /// Filled in by the caller.
  std::vector<CdReleaseNotCounted> cdReleaseNotCounted;
  /// A shared report was read: any computer may append a row in any
  /// computer's name there.
  bool sharedReport = false;
  std::vector<DayCount> days;
  /// Every computer, the missing included, by name.
  std::vector<ComputerLine> lines;
};

}  // namespace kestrum
