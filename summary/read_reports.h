// Every report of a summary into its tally, in order, one file after
// another, each counted whole or not at all; the folders they are in judged
// as the reports are; the cd-release rows of a file not counted kept apart.
#pragma once

#include <cstddef>
#include <string>

#include "console/file_identity.h"
#include "platform/console_services.h"
#include "report/report_source.h"
#include "summary/agent_results.h"
#include "summary/fleet_tally.h"
#include "summary/refused_rows.h"
#include "summary/report_set.h"

namespace kestrum {

struct ReportsRead {
  /// The files read as reports.
  std::size_t read = 0;
  /// Every file opened as a report, by identity, with the path it was first
  /// read by: a page or CSV must not replace any of them.
  FilesMet files;
  /// Why the summary stops (a file named on the command line that could not
  /// be read); empty when it goes on.
  std::string refusal;
};

/// A folder's rights, judged as a report's: who may delete or replace the
/// files in it (and with `pattern`, add one). A folder that cannot be
/// opened to read them is named too.
FileRights FolderRights(ConsoleServices& services, const std::string& folder, bool pattern,
                        AccountNames& names);

/// Reads `reports` into `tally`, the agents' exports among them into
/// `agents`, and the rows of files whose rows are not counted into `refused`.
/// A file that cannot be read is an unreadable file
/// of the tally, but a named one that fails for another reason than being
/// in use ends the reading. Files in use are waited for up to a minute in
/// all. `blockBytes` is for tests: the answers are the same whatever it is.
ReportsRead ReadReports(ConsoleServices& services, const ReportSet& reports, FleetTally& tally,
                        AgentResults& agents, RefusedRows& refused,
                        std::size_t blockBytes = kReportBlockBytes);

}  // namespace kestrum
