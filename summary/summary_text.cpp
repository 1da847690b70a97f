#include "summary/summary_text.h"

namespace kestrum {

namespace {

// A field from the report on one line: its line breaks would cut the list.
std::string OneLine(std::string text) {
  for (char& ch : text) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  return text.empty() ? "-" : text;
}

std::string CountLine(const std::string& label, std::size_t count) {
  const std::string number = std::to_string(count);
  const std::size_t width = 34;  // the numbers end in one column
  const std::size_t used = 2 + label.size() + number.size();
  return "  " + label + std::string(used < width ? width - used : 1, ' ') + number + "\r\n";
}

std::string Section(const std::string& title, const std::string& lines) {
  return lines.empty() ? std::string() : "\r\n" + title + "\r\n" + lines;
}

}  // namespace

std::string CountOf(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string SummaryVerdict(const FleetSummary& summary) {
  if (!summary.impacted.empty() || !summary.impactedEarlier.empty()) {
    const std::size_t now = summary.impacted.size(), earlier = summary.impactedEarlier.size();
    return "IMPACTED: " + CountOf(now, "computer") + (now == 1 ? " has" : " have") +
           " Basic Edition CD1 2008 Release 1 installed now and " + std::to_string(earlier) +
           " had it earlier. State returns filed from these computers need review.";
  }
  if (summary.computers == 0) {
    return "Not complete: no computer has reported yet, so no computer could be cleared.";
  }
  if (SummaryExitCode(summary) == 2) {
    std::string open;
    const auto add = [&](std::size_t count, const std::string& what) {
      if (count == 0) return;
      if (!open.empty()) open += ", ";
      open += what;
    };
    add(summary.notPerformed.size(),
        CountOf(summary.notPerformed.size(), "computer") + " could not be tested");
    const std::size_t missing = summary.missing ? summary.missing->size() : 0;
    add(missing, CountOf(missing, "computer") + " never reported");
    add(summary.unreadableRows, CountOf(summary.unreadableRows, "row") + " could not be read");
    return "Not complete: no computer is impacted so far, but " + open + ".";
  }
  return "Not impacted: none of the " + CountOf(summary.computers, "computer") +
         " has or had Basic Edition CD1 2008 Release 1 installed.";
}

std::string FormatSummaryText(const FleetSummary& summary) {
  std::string text = SummaryVerdict(summary) + "\r\n\r\n";
  text += "Report:      " + summary.report + "\r\n";
  text += "Summarised:  " + summary.time + "\r\n";
  text += "Computers:   " + std::to_string(summary.computers) + ", from " +
          CountOf(summary.rows, "row") + " (" + std::to_string(summary.unreadableRows) +
          " could not be read)\r\n\r\n";
  text += "By latest answer:\r\n";
  const char* names[] = {"cd-release", "other-release", "no-installation-record", "not-performed"};
  for (std::size_t i = 0; i < 4; ++i) text += CountLine(names[i], summary.counts[i]);
  text += CountLine("impacted earlier", summary.impactedEarlier.size());
  if (summary.missing) text += CountLine("missing", summary.missing->size());
  if (summary.unexpected) text += CountLine("unexpected", summary.unexpected->size());

  std::string lines;
  for (const ComputerAnswer& row : summary.impacted) {
    lines += "  " + row.computer + "  " + OneLine(row.time) + "  " + OneLine(row.layoutFile) +
             "  " + OneLine(row.matchedLine) + "\r\n";
  }
  text += Section("Impacted now (computer, time, layout file, matched line):", lines);
  lines.clear();
  for (const EarlierImpact& row : summary.impactedEarlier) {
    lines += "  " + row.computer + "  " + OneLine(row.time) + "  " + AnswerName(row.latest) + "\r\n";
  }
  text += Section("Impacted earlier (computer, time of its last cd-release row, latest answer):",
                  lines);
  lines.clear();
  for (const ComputerAnswer& row : summary.notPerformed) {
    lines += "  " + row.computer + "  " + OneLine(row.time) + "  " + OneLine(row.error) + "\r\n";
  }
  text += Section("Test not performed (computer, time, error):", lines);
  lines.clear();
  if (summary.missing) {
    for (const std::string& name : *summary.missing) lines += "  " + OneLine(name) + "\r\n";
  }
  text += Section("Missing (expected, never reported):", lines);
  lines.clear();
  if (summary.unexpected) {
    for (const std::string& name : *summary.unexpected) lines += "  " + OneLine(name) + "\r\n";
  }
  text += Section("Unexpected (reported, not in the expected list):", lines);
  lines.clear();
  for (const UnreadableRow& row : summary.unreadable) {
    lines += "  line " + std::to_string(row.line) + ": " + row.reason + "\r\n";
  }
  text += Section("Rows that could not be read (line, reason; the first " +
                      std::to_string(summary.unreadable.size()) + " of " +
                      std::to_string(summary.unreadableRows) + "):",
                  lines);
  return text;
}

}  // namespace kestrum
