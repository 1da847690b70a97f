// The rows of an agent's CSV export (RFC 4180: quoted fields with doubled
// quotes, over lines too; CRLF or LF), read from its text block by block.
// A row longer than kExportMaxValueBytes, broken quoting, or a quote still
// open at the end ends the reading: past them no row can be trusted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "summary/agent_export.h"

namespace kestrum {

class CsvRowSink {
 public:
  /// A row's fields, valid during the call, and the line it begins on (the
  /// file's first being 1). `whole` is false for a last row without its
  /// line end whose last field is not quoted: it may have been cut. False
  /// ends the reading.
  virtual bool Row(std::size_t line, const std::vector<std::string_view>& fields, bool whole) = 0;

 protected:
  ~CsvRowSink() = default;
};

class CsvReader {
 public:
  /// `sink` outlives the reader.
  explicit CsvReader(CsvRowSink& sink) : sink_(sink) {}

  /// The next text; false when the reading ends in it (see reason()).
  bool Feed(std::string_view text);
  /// The end of the text.
  bool Finish();
  /// Why the reading ended, following the file's name; empty when the sink
  /// ended it.
  const std::string& reason() const { return reason_; }

 private:
  enum class At { FieldStart, Unquoted, UnquotedReturn, Quoted, QuoteSeen, QuotedReturn };
  void EndField();
  bool EndRow(bool whole);
  bool Fail(std::string reason);

  CsvRowSink& sink_;
  At at_ = At::FieldStart;
  std::string data_;               // the row's fields, one after another
  std::vector<std::size_t> ends_;  // where each ended field ends in data_
  std::vector<std::string_view> fields_;
  bool quoted_ = false;   // the field being read began with a quote
  std::size_t line_ = 1;  // of the byte being read
  std::size_t rowLine_ = 1;
  std::size_t fieldLine_ = 1;
  std::size_t rowBytes_ = 0;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace kestrum
