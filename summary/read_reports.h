// Every report of a summary into its tally, in order, one file after
// another, each counted whole or not at all.
#pragma once

#include <cstddef>
#include <string>

#include "console/file_identity.h"
#include "platform/console_services.h"
#include "report/report_source.h"
#include "summary/fleet_tally.h"
#include "summary/report_set.h"

namespace kestrum {

struct ReportsRead {
  /// The files read as reports.
  std::size_t read = 0;
  /// With more than one path given, every file opened as a report, by
  /// identity, with the path it was first read by: a page or CSV must not
  /// replace any of them.
  FilesMet files;
  /// Why the summary stops (a file named on the command line that could not
  /// be read); empty when it goes on.
  std::string refusal;
};

/// Reads `reports` into `tally`. A listed file that cannot be read is an
/// unreadable file of the tally; a named one ends the reading. `blockBytes`
/// is for tests: the answers are the same whatever it is.
ReportsRead ReadReports(ConsoleServices& services, const ReportSet& reports, FleetTally& tally,
                        std::size_t blockBytes = kReportBlockBytes);

}  // namespace kestrum
