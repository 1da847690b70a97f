// The cd-release rows of files whose rows are not counted (made by another
// computer, or a copy by its name): never counted, never lost either. A
// computer renamed or rejoined, or an archive whose accounts are gone, has
// its history there, and the summary lists it apart.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/report_format.h"
#include "summary/fleet.h"

namespace kestrum {

class RefusedRows final : public ReportRows {
 public:
  /// The rows that follow are of one file; EndFile keeps what they showed,
  /// DiscardFile (a file not read to its end) drops it.
  /// Of a computer's own file, only that computer's rows are kept: the file
  /// is not that computer's, let alone anyone else's.
  void BeginFile(const std::string* computer) {
    file_.clear();
    computer_ = computer;
  }
  void EndFile(const std::string& path, const std::string& reason);
  void DiscardFile() { file_.clear(); }
  void AddRow(std::size_t line, const ReportRowReader::Fields& fields) override;
  void AddUnreadable(std::size_t, const char*) override {}
  /// By computer, then in the order the files were read.
  std::vector<CdReleaseNotCounted> Sorted() const;

 private:
  // Of the file being read, by computer (its key).
  std::map<std::string, CdReleaseNotCounted> file_;
  std::vector<CdReleaseNotCounted> kept_;
  std::string key_;
  const std::string* computer_ = nullptr;
};

}  // namespace kestrum
