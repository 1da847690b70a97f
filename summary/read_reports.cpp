#include "summary/read_reports.h"

#include <utility>

namespace kestrum {

ReportsRead ReadReports(ConsoleServices& services, const ReportSet& reports, FleetTally& tally,
                        std::size_t blockBytes) {
  ReportsRead outcome;
  AccountNames names(services);
  // A file's identity costs a call that Wine answers slowly (its volume):
  // asked only where one file may be reached twice.
  FilesMet* const met = reports.paths > 1 ? &outcome.files : nullptr;
  for (const ReportFile& file : reports.files) {
    if (!file.refusal.empty()) {
      tally.AddUnreadableFile(file.path, file.refusal);
      continue;
    }
    tally.BeginFile(file.path, file.owner);
    ReportReadOutcome read = ReadReportRows(
        services, {&file.path, file.owner ? &*file.owner : nullptr}, names, met, tally, blockBytes);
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
