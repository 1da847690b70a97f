// The shared report's format, in one place for the program that appends to
// it and the one that reads it back: the byte-order mark, the header, the
// columns in their order, and RFC 4180 quoting both ways. The columns are an
// interface: never reorder or rename them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

inline constexpr char kCsvHeader[] =
    "computer,time,version,answer,impacted,engine_path,layout_file,matched_line,error";
/// What a new report file begins with: spreadsheet programs read a CSV file
/// as UTF-8 only when it starts with the byte-order mark.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

/// The columns, in the order the header names them.
enum ReportColumn : std::size_t {
  ColumnComputer,
  ColumnTime,
  ColumnVersion,
  ColumnAnswer,
  ColumnImpacted,
  ColumnEnginePath,
  ColumnLayoutFile,
  ColumnMatchedLine,
  ColumnError,
  kReportColumnCount
};

/// One field, quoted when it holds a quote, a comma or a line break; bytes
/// that are not UTF-8 become U+FFFD. A field that begins with = + - @, a tab,
/// a carriage return or ' gets one ' before it: a spreadsheet program would
/// run the others as a formula, and shows a cell that begins with ' as the
/// text after it. The reader takes that one ' off again.
std::string CsvField(std::string_view text);
/// Whether a field of this text is written with a ' before it.
bool NeedsTextMark(std::string_view text);

/// How a report begins: what a file's first bytes say of it.
enum class ReportStart {
  Report,    // the optional byte-order mark, the header and its line end
  Foreign,   // something else: not a report of this program
  TooShort,  // a prefix of a report's start: more bytes would tell
};
/// `start` are a file's first bytes; `headerLength` receives the length of
/// the mark, the header and its line end when they are there.
ReportStart ClassifyReportStart(std::string_view start, std::size_t* headerLength = nullptr);
/// Enough of a file's first bytes to classify it.
inline constexpr std::size_t kReportStartBytes = sizeof kCsvHeader + 8;

/// The row's fields, valid during the call that hands them on.
using ReportFields = std::array<std::string_view, kReportColumnCount>;

/// Where the rows of a report go, in file order: each row of the report's
/// width, or the line of one that could not be read, with the reason.
class ReportRows {
 public:
  virtual void AddRow(std::size_t line, const ReportFields& fields) = 0;
  virtual void AddUnreadable(std::size_t line, const char* reason) = 0;

 protected:
  ~ReportRows() = default;
};

/// A row longer than any row, followed byte by byte to where it ends (the
/// reader's own).
struct LongRowScan {
  enum class Step { Going, Row, Broken };
  enum class At { FieldStart, Unquoted, Quoted, QuoteSeen, AfterQuote, Return };
  At at = At::FieldStart;
  std::size_t quotedLines = 0;  // line ends inside quotes
  std::size_t lineEnds = 0;     // all its line ends so far
  bool atLineStart = false;     // its last byte was a line feed
  std::string later;            // its bytes after its first line, while they fit
  bool laterLost = false;
  Step Next(char ch, std::size_t maxQuotedLines);
};

/// Reads the rows after the header from a stream of blocks, whatever their
/// size: a row is handed on whole, with the number of the physical line it
/// starts on (the header is line 1), or as unreadable with the reason. A
/// blank line is no row. A quoted field may span lines, but a row that opens
/// a quote and does not close it within a few lines is cut off there (a
/// torn row), so that it cannot swallow the rows after it; reading goes on
/// at the next line. A row longer than any row is unreadable, and decided as
/// any other row is, whatever its length: it ends where it would end if it
/// were short (its quotes closed), so that the lines inside its quotes are
/// never read as rows. Every field that begins with ' is handed on without
/// that one ' (see CsvField); a report of an earlier version has none.
/// Memory stays within one row and one block, and the lines after a long
/// row's first up to kMaxLaterBytes.
class ReportRowReader {
 public:
  using Fields = ReportFields;

  /// A row may span at most this many lines and bytes.
  static constexpr std::size_t kMaxRowLines = 16;
  static constexpr std::size_t kMaxRowBytes = 64 * 1024;
  /// A long row's lines after its first, kept to be read again should its
  /// quoting prove broken: as many as the lines of rows it may swallow. Past
  /// that, those lines are each unreadable.
  static constexpr std::size_t kMaxLaterBytes = kMaxRowLines * (kMaxRowBytes + 2);

  /// `rows` outlives the reader.
  explicit ReportRowReader(ReportRows& rows, std::size_t firstLine = 2);
  /// The next bytes of the file, after its header.
  void Feed(std::string_view block);
  /// The end of the file: a last row without its line end is unreadable.
  void Finish();

 private:
  enum class Scan { Row, Broken, NeedMore, TooLong };
  enum class LongRowEnd { Going, Done, ReadAgain };
  bool PlainRow(std::string_view text, std::size_t& end, bool& highBytes);
  Scan ScanRow(std::string_view whole, bool final, std::size_t& end, const char*& reason);
  Scan ScanWindow(std::string_view text, bool final, std::size_t& end, const char*& reason);
  void Deliver(std::string_view row, bool checkUtf8);
  void Consume(std::string_view text, bool final);
  LongRowEnd ReadLongRow(std::string_view text, bool final, std::size_t& used);

  ReportRows& rows_;
  std::size_t line_;
  std::string pending_;
  bool skipping_ = false;
  Fields fields_;
  std::vector<std::string> unquoted_;  // a quoted row's fields, unquoted
  std::size_t fieldCount_ = 0;
  std::optional<LongRowScan> longRow_;
};

}  // namespace kestrum
