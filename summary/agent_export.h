// A management agent's export of a script's results, device by device:
// Intune's through Microsoft Graph (JSON as Windows PowerShell 5.1 or
// PowerShell 7 writes it, or the REST pages as saved), Intune's CSV export of
// a remediation's device status, and Configuration Manager's Run Scripts
// status through Export-Csv. Told apart by their content, never by their
// name. Every string in an export is hostile: read with bounded memory, and
// handed on as data only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/report_source.h"

namespace kestrum {

/// One device's entry, valid during the call that hands it on.
struct AgentRecord {
  /// The device's name as the agent says (managedDevice.deviceName,
  /// DeviceName); may be empty when the export names none.
  std::string_view device;
  /// The output the agent kept, as text: Intune's detection output as it
  /// is; Configuration Manager's ScriptOutput decoded from its JSON (a
  /// string, or an array of lines joined with "\n").
  std::string_view output;
  /// The agent's state of the run, as the export names it: detectionState
  /// ("fail", "pending", ...; a number as its name), the detection status's
  /// text ("With issues", "Pending"; the _loc column's text where there is
  /// one), or "exit N" of ScriptExitCode.
  std::string_view state;
  /// When the agent recorded that state: ISO 8601 UTC ending in Z where the
  /// export's form could be read (\/Date(ms)\/, ISO, WMI's
  /// 20261217090000.000000+000), else as given; empty when none.
  std::string_view time;
  /// Where it is in the file: the entry's number (JSON, from 1, counted on
  /// across pages) or the line its row starts on (CSV, the file's first line
  /// being 1: the header's, or the #TYPE line's when there is one).
  std::size_t record = 0;
};

/// Where an export's entries go, in file order.
class AgentRecords {
 public:
  virtual void AddRecord(const AgentRecord& record) = 0;
  /// An entry that is not one device's (no object where one belongs, a row
  /// of the wrong width), with why.
  virtual void AddUnreadable(std::size_t record, const char* reason) = 0;

 protected:
  ~AgentRecords() = default;
};

enum class ExportKind {
  NotAnExport,   // none of the forms below
  TooShort,      // a prefix of one: more bytes would tell
  GraphJson,     // JSON: an array of run states, one, or REST pages ("value")
  IntuneCsv,     // a header with DeviceName and PreRemediationDetectionScriptOutput
  ConfigMgrCsv,  // an optional #TYPE line, a header with DeviceName and ScriptOutput
};

/// The longest value (a JSON string or number as written, escapes counted
/// as written; a CSV row) and the deepest nesting an export may hold: an
/// agent keeps 2,048 characters (Intune) or 4 KB (Configuration Manager).
inline constexpr std::size_t kExportMaxValueBytes = 1 << 20;
inline constexpr std::size_t kExportMaxDepth = 64;
/// Enough of a file's first bytes to classify it: a CSV header line (and
/// #TYPE line) that does not end within them is no export's.
inline constexpr std::size_t kExportStartBytes = 64 * 1024;

/// What a file's first bytes (the whole file when shorter) say it is:
/// byte-order marks of UTF-8 and UTF-16 (LE, and BE too) read, and no mark
/// as UTF-8. TooShort only while `start` is shorter than kExportStartBytes
/// and not `wholeFile`.
ExportKind ClassifyExportStart(std::string_view start, bool wholeFile);

/// The file's bytes from its first, block by block, as the reports' reader
/// hands them on.
using ExportBytes = FileBytes;

/// The reason for a file that holds none of the forms: of JSON, one whose
/// first entry is no object with a run state's key.
extern const char kNotAnAgentExport[];

struct ExportReadOutcome {
  /// Read to its end, each entry handed on.
  bool read = false;
  /// When not: why, in words that follow the file's name ("is not valid
  /// JSON on line 12.", "has a value longer than any agent keeps (1 MiB),
  /// on line 3.", "ends inside a quoted field begun on line 7.").
  std::string reason;
};

/// Reads an export of `kind` (GraphJson, IntuneCsv or ConfigMgrCsv) to its
/// end. Memory stays within a block and the longest value an export can
/// hold (a value past kExportMaxValueBytes, or nesting past kExportMaxDepth
/// levels, ends the reading with its reason); a failure may come after some
/// entries: the caller takes them back. Whatever the blocks the bytes come
/// in, the entries and the outcome are the same.
ExportReadOutcome ReadAgentExport(ExportKind kind, ExportBytes& bytes, AgentRecords& records);

}  // namespace kestrum
