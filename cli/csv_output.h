// The answer as one row of the shared CSV report (RFC 4180, CRLF line ends).
// The columns are an interface: never reorder or rename them.
#pragma once

#include <string>
#include <string_view>

#include "cli/finding.h"

namespace kestrum {

inline constexpr char kCsvHeader[] =
    "computer,time,version,answer,impacted,engine_path,layout_file,matched_line,error";
/// What a new report file begins with: spreadsheet programs read a CSV file
/// as UTF-8 only when it starts with the byte-order mark.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

/// One field, quoted when it holds a quote, a comma or a line break; bytes
/// that are not UTF-8 become U+FFFD.
std::string CsvField(std::string_view text);

/// The finding as one row, CRLF included. An absent value is an empty field.
std::string FormatCsvRow(const Finding& finding);

/// The error column's text: "CODE: message".
std::string ErrorText(const ErrorInfo& error);

}  // namespace kestrum
