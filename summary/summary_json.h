// The fleet summary as one JSON object on one line, for management agents.
// Its keys, their order and the answer names are an interface.
#pragma once

#include <string>

#include "summary/fleet.h"

namespace kestrum {

/// Without a line end.
std::string FormatSummaryJson(const FleetSummary& summary);

}  // namespace kestrum
