// A folder of per-computer reports: each computer appends only to its own
// file, named after it, so that a folder's rights can let it change that
// file and no other, and writers on different computers never wait for
// each other.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_services.h"

namespace kestrum {

/// The extension of a report file in a folder of reports.
inline constexpr char kReportExtension[] = ".csv";

struct ReportTarget {
  /// The report file to append to; empty when there is none.
  std::string path;
  /// Why not, in one sentence naming the folder.
  std::string message;
  /// The computer's own file in a folder of computers' own reports, not a
  /// shared report.
  bool own = false;
};

/// Where `--report PATH` puts this computer's row: PATH itself, or, when
/// PATH is an existing folder or ends in a separator, `PATH\<computer>.csv`.
/// A folder is never created: a missing one is no target.
ReportTarget ReportTargetFor(ConsoleServices& services, const std::string& path,
                             const std::string& computer);

}  // namespace kestrum
