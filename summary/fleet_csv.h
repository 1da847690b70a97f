// The fleet as one line per computer, for a spreadsheet: the report's
// dialect (UTF-8 with byte-order mark, CRLF, RFC 4180 quoting, a ' before a
// cell that would be a formula), sorted by computer name. Its columns are an
// interface: never reorder or rename them.
#pragma once

#include <string>

#include "summary/fleet.h"

namespace kestrum {

inline constexpr char kComputerCsvHeader[] =
    "computer,status,answer,time,runs,first_cd_release,last_cd_release,layout_file,"
    "matched_line,error,expected,cd_release_ended";
/// The header of versions before 1.7.0, whose files are still ours to replace.
inline constexpr char kComputerCsvHeaderBefore17[] =
    "computer,status,answer,time,runs,first_cd_release,last_cd_release,layout_file,"
    "matched_line,error,expected";
/// How every such file begins, byte-order mark, header and line end; a file
/// that does not is not ours to replace.
std::string ComputerCsvStart();
/// The same as versions before 1.7.0 wrote it.
std::string ComputerCsvStartBefore17();

std::string FormatComputerCsv(const FleetSummary& summary);

}  // namespace kestrum
