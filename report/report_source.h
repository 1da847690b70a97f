// Reading the shared report while computers append to it. The report is
// opened with read and write sharing and read under a shared byte-range lock
// over the whole file: a writer holds an exclusive one while it appends, so
// the reader waits for it (and it for the reader) and never sees half a row.
// A program that holds the file without sharing is waited for too, up to a
// minute, with random pauses. The report is read in blocks, never written.
#pragma once

#include <string>

#include "platform/console_services.h"
#include "report/report_format.h"

namespace kestrum {

struct ReportReadOutcome {
  bool read = false;
  /// Why not, in one sentence naming the file.
  std::string message;
  /// The same without the file's name ("could not be opened (...).").
  std::string reason;
};

/// The reason for a file that does not begin as a report.
extern const char kNotAReport[];

/// The size of the blocks the report is read in.
inline constexpr std::size_t kReportBlockBytes = 1 << 20;

/// Hands every row of the report at `path` (UTF-8) to `rows`, in file order.
/// An empty file is a report without rows.
ReportReadOutcome ReadReport(ConsoleServices& services, const std::string& path,
                             ReportRowReader& rows);

}  // namespace kestrum
