// Reading the shared report while computers append to it. The report is
// opened with read and write sharing and read under a shared byte-range lock
// over the whole file: a writer holds an exclusive one while it appends, so
// the reader waits for it (and it for the reader) and never sees half a row.
// A program that holds the file without sharing is waited for too, up to a
// minute, with random pauses. The report is read in blocks, never written.
#pragma once

#include <string>

#include "console/file_identity.h"
#include "platform/console_services.h"
#include "report/report_format.h"
#include "report/report_rights.h"

namespace kestrum {

struct ReportReadOutcome {
  bool read = false;
  /// Why not, in one sentence naming the file.
  std::string message;
  /// The same without the file's name ("could not be opened (...).").
  std::string reason;
  /// Of a file read: who besides administrators may change it.
  FileRights rights;
  /// The file is one read before through another path: nothing of it was
  /// read, and it is not to be counted again (`read` is true).
  bool again = false;
};

/// Who made a report and who may change it, judged on the handle it is read
/// through: a file that is not its computer's own is not read.
struct TrustCheck {
  AccountNames& names;
  /// Of a computer's own file, that computer (its key); else null.
  const std::string* computer = nullptr;
  /// Filled in when the file is read.
  FileRights rights;
};

/// Not read, for `reason` ("could not be opened (...).").
ReportReadOutcome UnreadReport(const std::string& path, std::string reason);

/// The reason for a file that does not begin as a report.
extern const char kNotAReport[];

/// The size of the blocks the report is read in.
inline constexpr std::size_t kReportBlockBytes = 1 << 20;

/// A file to read: its path (UTF-8) and, for a computer's own file, that
/// computer (its key): a file another computer made is not read.
struct ReportToRead {
  const std::string* path;
  const std::string* computer = nullptr;
};

/// Reads the report `file` in file order, waiting for writers as a reader
/// must, its rows handed to `rows` as each block (of `blockBytes`, at least
/// kReportStartBytes) is read; first its maker and rights are judged on the
/// handle it is read through, and, with `met`, a file met before (by its
/// identity) is not read (`again`). An empty file is a report without rows.
/// A failure may come after some rows: the caller takes them back.
ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 AccountNames& names, FilesMet* met, ReportRows& rows,
                                 std::size_t blockBytes = kReportBlockBytes);

}  // namespace kestrum
