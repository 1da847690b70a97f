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

/// Where a report's blocks go as they are read, before their rows are taken.
class ReportBlocks {
 public:
  /// Room for a block of `bytes`; nullptr when reading is to stop.
  virtual char* Room(std::size_t bytes) = 0;
  /// The room now holds `length` bytes of the file; from `skip` on they are
  /// rows (before it, the header).
  virtual void Filled(std::size_t skip, std::size_t length) = 0;
  /// Whether to give up before the next try to open the file.
  virtual bool Stopping() = 0;
  /// Others hold the file: a pause follows before the next try.
  virtual void Busy() = 0;

 protected:
  ~ReportBlocks() = default;
};

/// A file to read: its path (UTF-8), whether a failure to read it ends
/// the reading of those after it (a file named on the command line), and,
/// for a computer's own file, that computer (its key): a file another
/// computer made is not read.
struct ReportToRead {
  const std::string* path;
  bool failureEndsReading;
  const std::string* computer = nullptr;
};

/// What a reader on a thread of its own is asked while it reads.
class ReadingWaits {
 public:
  /// Whether to give up (before the next try to open, or the next block).
  virtual bool Stopping() = 0;
  /// Others hold the file: a pause follows before the next try.
  virtual void Busy() = 0;

 protected:
  ~ReadingWaits() = default;
};

/// Reads the report `file`, its rows handed to `rows` as each block is read
/// (`blockBytes`, in a buffer of its own), its maker and rights judged
/// first, a file `met` before skipped (when `met` is given); how it ended.
/// A failure may come after some rows: the caller takes them back.
ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 AccountNames& names, FilesMet* met, ReportRows& rows,
                                 std::size_t blockBytes = kReportBlockBytes,
                                 ReadingWaits* waits = nullptr);

/// Reads the report at `path` (UTF-8) into `blocks` in file order, blocks of
/// at most `blockBytes` (at least kReportStartBytes), waiting for writers as
/// a reader must; false, and UnreadReport's reason in `reason`, when it could
/// not. An empty file is a report without rows. With `trust`, the file's
/// maker and rights are judged first, on the handle it is read through.
/// With `met`, a file met before (by its identity) is not read: true, and
/// `*again` set.
bool ReadReportBlocks(ConsoleServices& services, const std::string& path, ReportBlocks& blocks,
                      std::size_t blockBytes, std::string& reason, TrustCheck* trust = nullptr,
                      FilesMet* met = nullptr, bool* again = nullptr);

}  // namespace kestrum
