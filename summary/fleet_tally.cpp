#include "summary/fleet_tally.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "console/same_bytes.h"
#include "summary/utc_day.h"

namespace kestrum {

namespace {

void Keep(std::string& kept, std::string_view value) {
  if (!SameBytes(kept, value)) kept.assign(value.data(), value.size());
}

// `more`, sorted by key as `lines` are, into `lines`: one list by name.
void MergeByName(std::vector<ComputerLine>& lines, std::vector<ComputerLine> more) {
  std::vector<ComputerLine> merged;
  merged.reserve(lines.size() + more.size());
  std::merge(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()),
             std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()),
             std::back_inserter(merged), [](const ComputerLine& a, const ComputerLine& b) {
               return ComputerKey(a.latest.computer) < ComputerKey(b.latest.computer);
             });
  lines = std::move(merged);
}

}  // namespace

void FleetTally::BeginFile(std::string_view path, std::optional<std::string> computer) {
  file_.assign(path.data(), path.size());
  computer_ = std::move(computer);
  ++fileNumber_;
  fileStart_ = {rows_, unreadableRows_, unreadable_.size(), computers_.size(), days_.BeginFile()};
  changed_.clear();
}

void FleetTally::EndFile() { changed_.clear(); }

void FleetTally::DiscardFile() {
  for (auto& [number, before] : changed_) computers_[number] = std::move(before);
  changed_.clear();
  computers_.resize(fileStart_.computers);
  index_.Truncate(fileStart_.computers);
  days_.GoBackTo(fileStart_.days);
  rows_ = fileStart_.rows;
  unreadableRows_ = fileStart_.unreadableRows;
  unreadable_.resize(fileStart_.unreadableListed);
}

void FleetTally::AddRow(std::size_t line, const ReportRowReader::Fields& fields) {
  const std::optional<Answer> answer = AnswerNamed(fields[ColumnAnswer]);
  if (!answer) return AddUnreadable(line, "unknown answer");
  AssignComputerKey(key_, fields[ColumnComputer]);
  if (key_.empty()) return AddUnreadable(line, "no computer name");
  if (computer_ && key_ != *computer_) return AddUnreadable(line, kRowOfAnotherComputer);
  ++rows_;
  bool added = false;
  const std::uint32_t number = index_.FindOrAdd(key_, added);
  if (added) {
    computers_.emplace_back().file = fileNumber_;
  } else if (computers_[number].file != fileNumber_) {
    // Its first row in this file: kept as it was, should the file fail.
    changed_.emplace_back(number, computers_[number]);
    computers_[number].file = fileNumber_;
  }
  Computer& computer = computers_[number];
  const Answer previous = computer.latest;
  computer.latest = *answer;
  ++computer.runs;
  // In place: the strings keep their room from row to row, and but for the
  // time most of a computer's fields are those of its row before.
  computer.row.time.assign(fields[ColumnTime]);
  Keep(computer.row.layoutFile, fields[ColumnLayoutFile]);
  Keep(computer.row.matchedLine, fields[ColumnMatchedLine]);
  Keep(computer.row.error, fields[ColumnError]);
  const std::optional<std::int64_t> time = times_.Parse(fields[ColumnTime]);
  // Files may come in any order (an archive, a file set aside): a computer's
  // review window runs from its earliest cd-release row to its latest,
  // whichever file each is in. A row whose time cannot be read is taken as
  // it comes, as rows are.
  if (*answer == Answer::CdRelease) {
    const bool olderCd = time && computer.lastCdSeconds && *time < *computer.lastCdSeconds;
    if (!computer.everCd) {
      computer.row.since.assign(fields[ColumnTime]);
      computer.sinceSeconds = time;
    } else if (time && (!computer.sinceSeconds || *time < *computer.sinceSeconds)) {
      computer.row.since.assign(fields[ColumnTime]);
      computer.sinceSeconds = time;
    }
    computer.everCd = true;
    // An older one read late neither ends the window nor opens its end again.
    if (!olderCd) {
      computer.lastCdTime.assign(fields[ColumnTime]);
      computer.lastCdSeconds = time;
      computer.ending = Computer::Ending::AwaitingRow;
    }
  } else if (computer.ending == Computer::Ending::AwaitingRow) {
    computer.end.time.assign(fields[ColumnTime]);
    computer.end.answer = *answer;
    computer.end.recordRead.clear();
    computer.ending = Computer::Ending::AwaitingRecord;
  }
  // Times are to the second, and checks of one second may have run side by
  // side and appended in either order: only a row of a later second shows
  // the record read after the last cd-release row was.
  if (computer.ending == Computer::Ending::AwaitingRecord && *answer == Answer::OtherRelease &&
      time && computer.lastCdSeconds && *time > *computer.lastCdSeconds) {
    computer.end.recordRead.assign(fields[ColumnTime]);
    computer.ending = Computer::Ending::Known;
  }
  if (*answer == Answer::CdRelease || *answer == Answer::OtherRelease) {
    computer.everInstalled = true;
    computer.goneSince.clear();
  } else if (*answer == Answer::NoInstallationRecord && computer.everInstalled &&
             computer.goneSince.empty()) {
    computer.goneSince.assign(fields[ColumnTime]);
  }
  // The day it counts on: its own, unless its clock is wrong or went back,
  // when it counts on its computer's day so far, so that no clock can
  // rewrite a computer's past.
  if (time && *time >= kEarliestTrustedTime && *time <= latestTime_ && *time >= computer.time) {
    computer.time = *time;
    computer.day = DayOf(*time);
  }
  computer.dayRecord = days_.Count(computer.day, added, previous, *answer, computer.dayRecord);
}

void FleetTally::AddUnreadable(std::size_t line, const char* reason) {
  ++rows_;
  ++unreadableRows_;
  if (unreadable_.size() < kUnreadableListed) unreadable_.push_back({file_, line, reason});
}

void FleetTally::AddUnreadableFile(std::string path, std::string reason) {
  ++unreadableFileCount_;
  if (unreadableFiles_.size() < kUnreadableListed) {
    unreadableFiles_.push_back({std::move(path), std::move(reason)});
  }
}

void FleetTally::AddRights(std::string path, FileRights rights) {
  ++rightsWarningCount_;
  if (rights_.size() < kUnreadableListed) {
    rights_.push_back({std::move(path), std::move(rights.accounts), std::move(rights.error)});
  }
}

FleetSummary FleetTally::Summarise(const std::optional<std::vector<std::string>>& expected) const {
  FleetSummary summary;
  summary.rows = rows_;
  summary.unreadableRows = unreadableRows_;
  summary.unreadable = unreadable_;
  summary.unreadableFileCount = unreadableFileCount_;
  summary.unreadableFiles = unreadableFiles_;
  summary.rightsWarningCount = rightsWarningCount_;
  summary.rights = rights_;
  summary.sharedReport = sharedReport_;
  summary.computers = computers_.size();
  // Once in name order, so that every list comes out sorted.
  std::vector<std::uint32_t> sorted(computers_.size());
  for (std::uint32_t number = 0; number < sorted.size(); ++number) sorted[number] = number;
  std::sort(sorted.begin(), sorted.end(),
            [&](std::uint32_t a, std::uint32_t b) { return index_.Key(a) < index_.Key(b); });
  for (const std::uint32_t number : sorted) {
    const Computer& computer = computers_[number];
    const std::string& name = index_.Key(number);
    ++summary.counts[static_cast<std::size_t>(computer.latest)];
    ComputerLine line;
    line.latest = computer.row;
    line.latest.computer = name;
    line.answer = computer.latest;
    line.runs = computer.runs;
    line.lastCdRelease = computer.lastCdTime;
    const bool recordGone =
        computer.latest == Answer::NoInstallationRecord && !computer.goneSince.empty();
    if (recordGone) summary.recordGone.push_back({name, computer.goneSince});
    if (computer.latest == Answer::CdRelease) {
      line.status = "impacted";
      summary.impacted.push_back(line.latest);
    } else if (computer.everCd) {
      line.status = "impacted-earlier";
      line.end = computer.end;
      summary.impactedEarlier.push_back(
          {name, computer.lastCdTime, computer.row.since, computer.latest, computer.end});
    } else if (computer.latest == Answer::NotPerformed) {
      line.status = "not-performed";
    } else {
      line.status = recordGone ? "record-gone" : "clear";
    }
    if (computer.latest == Answer::NotPerformed) summary.notPerformed.push_back(line.latest);
    summary.lines.push_back(std::move(line));
  }
  // The not answered, among the lines by name.
  if (!notAnswered_.empty()) {
    std::vector<ComputerLine> lines;
    for (const auto& [key, device] : notAnswered_) {
      summary.notAnswered.push_back(device);
      ComputerLine line;
      line.status = "not-answered";
      line.latest.computer = key;
      line.latest.time = device.time;
      lines.push_back(std::move(line));
    }
    MergeByName(summary.lines, std::move(lines));
  }
  if (expected) {
    std::map<std::string, const std::string*> listed;  // by key, the name as first listed
    for (const std::string& name : *expected) {
      const std::string key = ComputerKey(name);
      if (!key.empty()) listed.emplace(key, &name);
    }
    summary.missing.emplace();
    std::vector<ComputerLine> missing;
    const auto notAnswered = [&](const std::string& key) {
      return std::binary_search(
          notAnswered_.begin(), notAnswered_.end(), std::pair{key, NotAnswered{}},
          [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    for (const auto& [key, name] : listed) {
      if (index_.Contains(key) || notAnswered(key)) continue;
      summary.missing->push_back(*name);
      ComputerLine line;
      line.latest.computer = *name;
      line.expected = true;
      missing.push_back(std::move(line));
    }
    summary.unexpected.emplace();
    for (ComputerLine& line : summary.lines) {
      line.expected = listed.count(line.latest.computer) != 0;
      if (!*line.expected) summary.unexpected->push_back(line.latest.computer);
    }
    // One list by name: the missing are sorted by key, as the rest.
    MergeByName(summary.lines, std::move(missing));
  }
  summary.days = days_.Days();
  return summary;
}

}  // namespace kestrum
