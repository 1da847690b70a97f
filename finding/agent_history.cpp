#include "finding/agent_history.h"

#include <new>
#include <string>
#include <vector>

#include "console/computer_names.h"
#include "console/file_names.h"
#include "console/file_security.h"
#include "console/folder_listing.h"
#include "finding/csv_output.h"
#include "report/report_source.h"
#include "report/report_wait.h"
#include "summary/fleet_tally.h"
#include "summary/read_reports.h"

namespace kestrum {

namespace {

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) text.append(text.empty() ? "" : between).append(part);
  return text;
}

void NoteRights(std::vector<std::string>& notes, const FileRights& rights, const char* whose) {
  if (!rights.accounts.empty()) {
    notes.push_back(std::string(whose) + "may be changed by " + Joined(rights.accounts, ", "));
  }
  if (!rights.error.empty()) notes.push_back(std::string(whose) + rights.error);
}

// The file's rows into `tally`, counted only when read to its end; what
// keeps them from being proven into `notes`.
bool ReadHistory(ConsoleServices& services, const ReportTarget& target, const std::string& key,
                 FleetTally& tally, std::vector<std::string>& notes) {
  const std::string full = FullPath(services, target.path);
  std::string folder = full.substr(0, LastPartStart(full));
  if (folder.size() > 3 && EndsWithSeparator(folder)) folder.pop_back();
  AccountNames names(services);
  ReportReading reading{names};
  ReportToRead file{&target.path, {FileServerOf(full), target.own ? &key : nullptr, false}};
  tally.BeginFile(target.path, target.own ? std::optional<std::string>(key) : std::nullopt);
  ReportReadOutcome read = ReadReportRows(services, file, reading, tally);
  if (read.read != ReportRead::Counted) {
    tally.DiscardFile();
    notes.push_back(read.read == ReportRead::Busy
                        ? "not read: still in use by others after " + ReportWaitText()
                        : "not read: " + read.reason);
    return false;
  }
  tally.EndFile();
  NoteRights(notes, read.rights, "");
  if (!folder.empty())
    NoteRights(notes, FolderRights(services, folder, false, names), "its folder ");
  return true;
}

// This run's row, read as the file's reader would read it.
void AddThisRun(const Finding& finding, const std::string& key, bool own, FleetTally& tally) {
  tally.BeginFile("this run", own ? std::optional<std::string>(key) : std::nullopt);
  ReportRowReader reader(tally);
  reader.Feed(FormatCsvRow(finding));
  reader.Finish();
  tally.EndFile();
}

}  // namespace

AgentLine AgentLineFor(ConsoleServices& services, const Finding& finding,
                       const HistoryPlace& place) {
  AgentLine line;
  line.computer = finding.computer;
  line.time = finding.time;
  line.version = finding.version;
  line.answer = finding.answer;
  line.exitCode = finding.exitCode;
  line.layoutFile = finding.layoutFile.value_or("");
  line.matchedLine = finding.matchedLine.value_or("");
  if (finding.error) line.error = ErrorText(*finding.error);
  // This run alone, as it stands without a history.
  if (finding.answer == Answer::CdRelease) line.firstCdRelease = line.lastCdRelease = finding.time;

  const std::string key = ComputerKey(finding.computer);
  const bool own = place.target != nullptr && place.target->own;
  std::vector<std::string> notes;
  FleetSummary summary;
  try {
    FleetTally tally;
    bool read = false;
    if (place.target != nullptr && place.target->path.empty()) {
      notes.push_back("not read: " + place.target->message);
    } else if (place.target != nullptr) {
      read = ReadHistory(services, *place.target, key, tally, notes);
    }
    if (place.target != nullptr && !place.written) notes.push_back("this run's row not written");
    // Every computer may append to a shared report, in any computer's name.
    if (place.target != nullptr && !own && !place.target->path.empty()) {
      notes.push_back("a shared report, to which every computer may append");
    }
    if (!read || !place.written) AddThisRun(finding, key, own, tally);
    summary = tally.Summarise(std::nullopt);
  } catch (const std::bad_alloc&) {
    notes.push_back("not read: not enough memory");
    summary = FleetSummary();
  }
  if (summary.unreadableRows > 0) {
    notes.push_back(std::to_string(summary.unreadableRows) +
                    (summary.unreadableRows == 1 ? " unreadable row" : " unreadable rows"));
  }
  for (const ComputerLine& computer : summary.lines) {
    if (computer.latest.computer != key) continue;
    line.runs = computer.runs;
    line.firstCdRelease = computer.latest.since;
    line.lastCdRelease = computer.lastCdRelease;
    line.endTime = computer.end.time;
    line.endAnswer = computer.end.answer;
    line.recordRead = computer.end.recordRead;
  }
  for (const RecordGone& gone : summary.recordGone) {
    if (gone.computer == key) line.recordGoneSince = gone.since;
  }
  line.history = Joined(notes, "; ");
  return line;
}

}  // namespace kestrum
