// The fleet summary in words, for a person at a console: the verdict, the
// counts, then the lists. Lines end in CRLF.
#pragma once

#include <string>

#include "summary/fleet.h"

namespace kestrum {

/// The text shows the fleet on this many last days.
inline constexpr std::size_t kDaysInText = 14;

/// One sentence: impacted, not complete, or not impacted, with the numbers.
std::string SummaryVerdict(const FleetSummary& summary);

std::string FormatSummaryText(const FleetSummary& summary);

/// "1 computer", "3 computers".
std::string CountOf(std::size_t count, const char* noun);

}  // namespace kestrum
