// The answer as one row of the shared CSV report (RFC 4180, CRLF line ends).
#pragma once

#include <string>
#include <string_view>

#include "cli/finding.h"
#include "cli/report_format.h"

namespace kestrum {

/// The finding as one row, CRLF included. An absent value is an empty field.
std::string FormatCsvRow(const Finding& finding);

/// The error column's text: "CODE: message".
std::string ErrorText(const ErrorInfo& error);

}  // namespace kestrum
