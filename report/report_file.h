// Appending one row to a CSV report that many computers share. The file is
// opened to read and append only, so that a report whose rights let
// computers append but never overwrite can be used, without write sharing,
// and held under an exclusive byte-range lock while the row is written (a
// file server enforces both between computers); a writer that finds it busy
// waits a random while and tries again, for up to a minute. The row goes in
// one write, after a line end when the last line lacks one. A file that is
// not empty and does not begin with the report's header is never written.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_services.h"
#include "report/report_wait.h"

namespace kestrum {

/// What a writer asks of the report: reading (its header and last byte, and
/// the lock) and appending; never the right to overwrite or cut it short.
constexpr win::DWORD kReportWriterAccess =
    win::FILE_READ_DATA | win::FILE_APPEND_DATA | win::FILE_READ_ATTRIBUTES | win::SYNCHRONIZE;

struct ReportOutcome {
  bool written = false;
  /// Why not, in one sentence naming the file, for the user.
  std::string message;
};

/// Appends `row` (one CSV row with its CRLF) to the report at `path` (UTF-8),
/// creating the file with the byte-order mark and header when it is missing
/// or empty. Nothing is created when the folder is missing.
ReportOutcome AppendReportRow(ConsoleServices& services, const std::string& path,
                              std::string_view row);

}  // namespace kestrum
