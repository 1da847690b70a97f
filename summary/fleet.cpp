#include "summary/fleet.h"

#include <algorithm>
#include <set>

namespace kestrum {

namespace {

std::size_t Index(Answer answer) { return static_cast<std::size_t>(answer); }

template <class Item>
void SortByComputer(std::vector<Item>& items) {
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.computer < b.computer; });
}

}  // namespace

std::string ComputerKey(std::string_view name) {
  std::string key(name.substr(0, name.find('.')));
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return key;
}

void FleetTally::AddRow(std::size_t line, const ReportRowReader::Fields& fields) {
  const std::optional<Answer> answer = AnswerNamed(fields[ColumnAnswer]);
  if (!answer) return AddUnreadable(line, "unknown answer");
  key_ = ComputerKey(fields[ColumnComputer]);
  if (key_.empty()) return AddUnreadable(line, "no computer name");
  ++rows_;
  Computer& computer = computers_[key_];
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
  for (const auto& [key, computer] : computers_) {
    ++summary.counts[Index(computer.latest)];
    ComputerAnswer row = computer.row;
    row.computer = key;
    if (computer.latest == Answer::CdRelease) {
      summary.impacted.push_back(std::move(row));
    } else {
      if (computer.everCd) summary.impactedEarlier.push_back({key, computer.lastCdTime, computer.latest});
      if (computer.latest == Answer::NotPerformed) summary.notPerformed.push_back(std::move(row));
    }
  }
  SortByComputer(summary.impacted);
  SortByComputer(summary.impactedEarlier);
  SortByComputer(summary.notPerformed);
  if (expected) {
    std::set<std::string> listed;
    std::vector<std::pair<std::string, std::string>> missing;  // key, name as listed
    for (const std::string& name : *expected) {
      const std::string key = ComputerKey(name);
      if (key.empty() || !listed.insert(key).second) continue;
      if (computers_.count(key) == 0) missing.emplace_back(key, name);
    }
    std::sort(missing.begin(), missing.end());
    summary.missing.emplace();
    for (auto& entry : missing) summary.missing->push_back(std::move(entry.second));
    summary.unexpected.emplace();
    for (const auto& entry : computers_) {
      if (listed.count(entry.first) == 0) summary.unexpected->push_back(entry.first);
    }
    std::sort(summary.unexpected->begin(), summary.unexpected->end());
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
