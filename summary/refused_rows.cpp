#include "summary/refused_rows.h"

#include <algorithm>

#include "console/computer_names.h"
#include "report/answer.h"

namespace kestrum {

void RefusedRows::AddRow(std::size_t, const ReportRowReader::Fields& fields) {
  if (AnswerNamed(fields[ColumnAnswer]) != Answer::CdRelease) return;
  AssignComputerKey(key_, fields[ColumnComputer]);
  if (key_.empty() || (computer_ != nullptr && key_ != *computer_)) return;
  CdReleaseNotCounted& entry = file_[key_];
  if (entry.computer.empty()) {
    entry.computer = key_;
    entry.since.assign(fields[ColumnTime]);
  }
  entry.time.assign(fields[ColumnTime]);
}

void RefusedRows::EndFile(const std::string& path, const std::string& reason) {
  for (auto& [key, entry] : file_) {
    entry.file = path;
    entry.reason = reason;
    kept_.push_back(std::move(entry));
  }
  file_.clear();
}

std::vector<CdReleaseNotCounted> RefusedRows::Sorted() const {
  std::vector<CdReleaseNotCounted> sorted = kept_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CdReleaseNotCounted& a, const CdReleaseNotCounted& b) {
                     return a.computer < b.computer;
                   });
  return sorted;
}

}  // namespace kestrum
