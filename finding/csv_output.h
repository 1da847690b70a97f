// The answer as one row of the shared CSV report (RFC 4180, CRLF line ends).
#pragma once

#include <string>
#include <string_view>

#include "finding/finding.h"
#include "report/report_format.h"

namespace kestrum {

/// The finding as one row, CRLF included. An absent value is an empty field.
std::string FormatCsvRow(const Finding& finding);

}  // namespace kestrum
