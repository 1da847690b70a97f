#include "summary/read_reports.h"

#include <utility>
#include <vector>

#include "report/report_read_ahead.h"

namespace kestrum {

ReportsRead ReadReports(ConsoleServices& services, const ReportSet& reports, FleetTally& tally,
                        std::size_t blockBytes, bool threaded) {
  std::vector<ReportToRead> files;
  files.reserve(reports.files.size());
  for (const ReportFile& file : reports.files) {
    if (!file.refusal.empty()) continue;  // never opened
    files.push_back({&file.path, !file.listed, file.owner ? &*file.owner : nullptr});
  }
  ReportsRead outcome;
  // A file's identity costs a call that Wine answers slowly (its volume):
  // asked only where one file may be reached twice. Gone, with its thread,
  // before `outcome.files` is handed back.
  ReportReadAhead ahead(services, files, reports.paths > 1 ? &outcome.files : nullptr, blockBytes,
                        threaded);
  for (const ReportFile& file : reports.files) {
    if (!file.refusal.empty()) {
      tally.AddUnreadableFile(file.path, file.refusal);
      continue;
    }
    tally.BeginFile(file.path, file.owner);
    ReportReadOutcome read = ahead.ReadNext(tally);
    // A file counts whole or not at all: one that failed halfway must not
    // have set its computers' latest answers.
    if (read.read && !read.again) {
      tally.EndFile();
    } else {
      tally.DiscardFile();
    }
    // The same file by another path: counted once, as it was first met.
    if (read.again) continue;
    if (read.read) {
      ++outcome.read;
      if (!file.owner) tally.SharedReportRead();
      if (!read.rights.Sound()) tally.AddRights(file.path, std::move(read.rights));
    } else if (file.listed) {
      // Found in a folder or by a pattern: listed and counted, never lost.
      tally.AddUnreadableFile(file.path, std::move(read.reason));
    } else {
      outcome.refusal = std::move(read.message);
      break;
    }
  }
  return outcome;
}

}  // namespace kestrum
