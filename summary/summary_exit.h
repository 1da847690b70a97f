// The summary's exit status, from what it found: the one rule that the
// exit, the text and the page all go by.
#pragma once

#include "console/exit_status.h"
#include "summary/fleet.h"

namespace kestrum {

/// The summary's exit status: 1 a computer impacted now or earlier; else 2
/// when a computer's test was not performed or it never reported, a row or
/// a file could not be read, a report's rights let others change it, or no
/// computer reported at all; else 0.
CliExitCode SummaryExitCode(const FleetSummary& summary);

}  // namespace kestrum
