// Reading the shared report while computers append to it. The report is
// opened with read and write sharing and read under a shared byte-range lock
// over the whole file: a writer holds an exclusive one while it appends, so
// the reader waits for it (and it for the reader) and never sees half a row.
// A program that holds the file without sharing is waited for too, with
// random pauses, up to a minute for all the files of a run together. The
// report is read in blocks, never written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/file_identity.h"
#include "platform/console_services.h"
#include "report/report_format.h"
#include "report/report_rights.h"

namespace kestrum {

/// A file's bytes from its first, block by block.
class FileBytes {
 public:
  /// The next block in `block` (valid until the next call), empty at the
  /// end; false when the file could not be read (the reader stops).
  virtual bool Next(std::string_view& block) = 0;

 protected:
  ~FileBytes() = default;
};

/// What a run makes of a file that is not a report (an agent's export).
class OtherFiles {
 public:
  struct Outcome {
    /// The file is one of them: `read` whole, or not, for `reason`.
    bool known = false;
    bool read = false;
    std::string reason;
  };
  virtual Outcome Read(FileBytes& bytes) = 0;

 protected:
  ~OtherFiles() = default;
};

/// What became of a file.
enum class ReportRead {
  /// Read to its end, its rows handed on to be counted.
  Counted,
  /// The same file as one met before by another path: nothing of it read.
  Again,
  /// Read to its end, but its maker or its name is refused: its rows went
  /// to the refused rows, never to be counted.
  Refused,
  /// Still in use by others when the wait was spent.
  Busy,
  /// Could not be opened, locked or read, or is not a report.
  Failed,
};

struct ReportReadOutcome {
  ReportRead read = ReportRead::Failed;
  /// Busy or Failed: why, in one sentence naming the file.
  std::string message;
  /// The same without the file's name ("could not be opened (...)."); of
  /// a Refused file, why it is refused.
  std::string reason;
  /// Of a file read (Counted or Refused): who besides administrators and
  /// named users and groups may change it.
  FileRights rights;
  /// Counted: it was not a report but one of the run's other files.
  bool other = false;
};

/// Not read, for `reason` ("could not be opened (...).").
ReportReadOutcome UnreadReport(const std::string& path, std::string reason,
                               ReportRead read = ReportRead::Failed);

/// The reason for a file that does not begin as a report.
extern const char kNotAReport[];

/// The size of the blocks the report is read in.
inline constexpr std::size_t kReportBlockBytes = 1 << 20;

/// A file to read: its path (UTF-8) and what guards it (its server, and for
/// a computer's own file, that computer: a file another computer made is
/// refused), and why it is refused before it is opened (a copy's name),
/// if it is.
struct ReportToRead {
  const std::string* path;
  Guarded guarded{};
  const std::string* refusal = nullptr;
};

/// What the files of one run share.
struct ReportReading {
  AccountNames& names;
  /// Files met before, by identity: one met again is not read (Again).
  /// Null: the caller knows the file cannot have been met.
  FilesMet* met = nullptr;
  /// Where a refused file's rows go; null: a refused file is not read.
  ReportRows* refusedRows = nullptr;
  /// The tick count at which the run's wait for busy files began: at its
  /// first busy file.
  std::optional<win::DWORD> waitSince{};
  /// The size of the blocks (at least kReportStartBytes); tests only: the
  /// answers are the same whatever it is.
  std::size_t blockBytes = kReportBlockBytes;
  /// What reads a file that is not a report; null: such a file fails. Never
  /// asked of a computer's own file, which only its report may be.
  OtherFiles* others = nullptr;
};

/// Reads the report `file` in file order, waiting for writers as a reader
/// must, its rows handed to `rows` as each block is read; first the file's
/// identity is met (`again`), then its maker and rights are judged on the
/// handle it is read through. An empty file is a report without rows. A
/// failure may come after some rows: the caller takes them back.
ReportReadOutcome ReadReportRows(ConsoleServices& services, const ReportToRead& file,
                                 ReportReading& reading, ReportRows& rows);

/// The message of a file still busy when a shared wait was spent.
std::string BusyAfterWait();

}  // namespace kestrum
