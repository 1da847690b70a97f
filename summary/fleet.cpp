#include "summary/fleet.h"

#include <algorithm>
#include <map>

namespace kestrum {

namespace {

// Into a string kept from row to row: no allocation for a name seen before.
void AssignComputerKey(std::string& key, std::string_view name) {
  key.assign(name.substr(0, name.find('.')));
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

}  // namespace

std::string ComputerKey(std::string_view name) {
  std::string key;
  AssignComputerKey(key, name);
  return key;
}

void FleetTally::AddRow(std::size_t line, const ReportRowReader::Fields& fields) {
  const std::optional<Answer> answer = AnswerNamed(fields[ColumnAnswer]);
  if (!answer) return AddUnreadable(line, "unknown answer");
  AssignComputerKey(key_, fields[ColumnComputer]);
  if (key_.empty()) return AddUnreadable(line, "no computer name");
  ++rows_;
  bool added = false;
  const std::uint32_t number = index_.FindOrAdd(key_, added);
  if (added) computers_.emplace_back();
  Computer& computer = computers_[number];
  computer.latest = *answer;
  // assign(), not a copy: the strings keep their room from row to row.
  computer.row.time.assign(fields[ColumnTime]);
  computer.row.layoutFile.assign(fields[ColumnLayoutFile]);
  computer.row.matchedLine.assign(fields[ColumnMatchedLine]);
  computer.row.error.assign(fields[ColumnError]);
  if (*answer == Answer::CdRelease) {
    computer.everCd = true;
    computer.lastCdTime.assign(fields[ColumnTime]);
  }
}

void FleetTally::AddUnreadable(std::size_t line, const char* reason) {
  ++rows_;
  ++unreadableRows_;
  if (unreadable_.size() < kUnreadableListed) unreadable_.push_back({line, reason});
}

FleetSummary FleetTally::Summarise(const std::optional<std::vector<std::string>>& expected) const {
  FleetSummary summary;
  summary.rows = rows_;
  summary.unreadableRows = unreadableRows_;
  summary.unreadable = unreadable_;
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
    ComputerAnswer row = computer.row;
    row.computer = name;
    if (computer.latest == Answer::CdRelease) {
      summary.impacted.push_back(std::move(row));
      continue;
    }
    if (computer.everCd)
      summary.impactedEarlier.push_back({name, computer.lastCdTime, computer.latest});
    if (computer.latest == Answer::NotPerformed) summary.notPerformed.push_back(std::move(row));
  }
  if (expected) {
    std::map<std::string, const std::string*> listed;  // by key, the name as first listed
    for (const std::string& name : *expected) {
      const std::string key = ComputerKey(name);
      if (!key.empty()) listed.emplace(key, &name);
    }
    summary.missing.emplace();
    for (const auto& [key, name] : listed) {
      if (!index_.Contains(key)) summary.missing->push_back(*name);
    }
    summary.unexpected.emplace();
    for (const std::uint32_t number : sorted) {
      if (listed.count(index_.Key(number)) == 0) summary.unexpected->push_back(index_.Key(number));
    }
  }
  return summary;
}

int SummaryExitCode(const FleetSummary& summary) {
  if (!summary.impacted.empty() || !summary.impactedEarlier.empty()) return 1;
  const bool missing = summary.missing && !summary.missing->empty();
  if (!summary.notPerformed.empty() || missing || summary.unreadableRows > 0 ||
      summary.computers == 0) {
    return 2;
  }
  return 0;
}

}  // namespace kestrum
