// The agent line of a check: this run, and the computer's story as its
// report tells it, read back as a summary reads a computer's file (its
// maker, its rights and its folder's judged, its rows tallied alike), so
// that the line an agent keeps says what a summary of that file would.
#pragma once

#include "finding/finding.h"
#include "platform/console_services.h"
#include "report/agent_line.h"
#include "report/report_folder.h"

namespace kestrum {

/// Where this run's row was to go: the target --report gave (null without
/// --report) and whether the row was appended to it.
struct HistoryPlace {
  const ReportTarget* target = nullptr;
  bool written = false;
};

/// This run's line. With a target, its history is that file's rows of this
/// computer (a computer's own file: all of them, another computer's row
/// unreadable), this run's row added after them when it was not written;
/// when the file cannot be read, this run alone. `history` names, in short
/// words, whatever keeps the history from being proven: the file not read,
/// its rights or its folder's, unreadable rows, this run's row not written.
AgentLine AgentLineFor(ConsoleServices& services, const Finding& finding,
                       const HistoryPlace& place);

}  // namespace kestrum
