#include "summary/summary_text.h"

#include <algorithm>

#include "console/append.h"
#include "console/file_names.h"
#include "summary/summary_exit.h"

namespace kestrum {

namespace {

// A field from a report or an export on one line: a line break or any other
// control character but a tab would cut the list or start a line of its own.
std::string OneLine(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if ((ch < 0x20 && ch != '\t') || ch == 0x7F) text[i] = ' ';
    // U+0085, U+2028 and U+2029 end a line too, to some readers.
    if (ch == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      text.replace(i, 2, " ");
    } else if (ch == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      text.replace(i, 3, " ");
    }
  }
  return text.empty() ? "-" : text;
}

void CountLine(std::string& out, std::string_view label, std::size_t count) {
  const std::string number = std::to_string(count);
  const std::size_t width = 34;  // the numbers end in one column
  const std::size_t used = 2 + label.size() + number.size();
  Append(out, {"  ", label, std::string(used < width ? width - used : 1, ' '), number, "\r\n"});
}

// A title and its lines, each of their fields two spaces apart; nothing
// when there are no lines.
void Section(std::string& out, std::string_view title,
             const std::vector<std::vector<std::string>>& lines) {
  if (lines.empty()) return;
  Append(out, {"\r\n", title, "\r\n"});
  for (const auto& fields : lines) {
    for (const std::string& field : fields) Append(out, {"  ", OneLine(field)});
    out += "\r\n";
  }
}

// The last days of the fleet, one line a day, the numbers under their
// headings.
void DayTable(std::string& out, const std::vector<DayCount>& days) {
  if (days.empty()) return;
  const std::size_t shown = std::min<std::size_t>(days.size(), kDaysInText);
  Append(out, {"\r\nThe last ", CountOf(shown, "day"),
               " (UTC; each computer by its last row of the day or before):\r\n"
               "  date          reported   impacted   not performed\r\n"});
  const auto column = [&](std::size_t value, std::size_t width) {
    const std::string number = std::to_string(value);
    Append(out, {std::string(number.size() < width ? width - number.size() : 1, ' '), number});
  };
  for (std::size_t i = days.size() - shown; i < days.size(); ++i) {
    const DayCount& day = days[i];
    Append(out, {"  ", day.date});
    column(day.computers, 12);
    column(day.counts[static_cast<std::size_t>(Answer::CdRelease)], 11);
    column(day.counts[static_cast<std::size_t>(Answer::NotPerformed)], 16);
    out += "\r\n";
  }
}

}  // namespace

std::string CountOf(std::size_t count, const char* noun) {
  std::string text = std::to_string(count);
  Append(text, {" ", noun, count == 1 ? "" : "s"});
  return text;
}

std::string FilesRead(const FleetSummary& summary) {
  std::string text = CountOf(summary.reports, "report") + " read";
  if (summary.unreadableFileCount > 0) {
    Append(text, {", ", CountOf(summary.unreadableFileCount, "file"), " could not be read"});
  }
  return text;
}

bool ManyFiles(const FleetSummary& summary) {
  return summary.reports + summary.unreadableFileCount > 1;
}

std::string RowPlace(const FleetSummary& summary, const UnreadableRow& row) {
  std::string place = "line " + std::to_string(row.line);
  return ManyFiles(summary) ? row.file + ", " + place : place;
}

std::string RightsText(const RightsWarning& file) {
  if (!file.error.empty()) return file.error;
  std::string text;
  for (const std::string& account : file.accounts) {
    Append(text, {text.empty() ? "" : ", ", account});
  }
  // A folder's path ends in its separator.
  return text + (EndsWithSeparator(file.path)
                     ? " may delete or replace the files in it, or take it over."
                     : " may overwrite, delete or take it over.");
}

std::string SummaryVerdict(const FleetSummary& summary) {
  std::string text;
  const CliExitCode verdict = SummaryExitCode(summary);
  if (verdict == ExitImpacted) {
    const std::size_t now = summary.impacted.size();
    Append(text, {"IMPACTED: ", CountOf(now, "computer"), now == 1 ? " has" : " have",
                  " Basic Edition CD1 2008 Release 1 installed now and ",
                  std::to_string(summary.impactedEarlier.size()),
                  " had it earlier. State returns filed from these computers need review."});
    return text;
  }
  if (summary.computers == 0) {
    return "Not complete: no computer has reported yet, so no computer could be cleared.";
  }
  if (verdict == ExitNotPerformed) {
    const std::size_t missing = summary.missing ? summary.missing->size() : 0;
    const auto add = [&](std::size_t count, const char* noun, const char* what) {
      if (count == 0) return;
      Append(text, {text.empty() ? "" : ", ", CountOf(count, noun), what});
    };
    add(summary.notPerformed.size(), "computer", " could not be tested");
    add(missing, "computer", " never reported");
    add(summary.notAnswered.size(), "device", " in an agent's export gave no answer");
    add(summary.unreadableRows, "row", " could not be read");
    add(summary.unreadableFileCount, "file", " could not be read as a report");
    if (summary.rightsWarningCount > 0) {
      const std::size_t count = summary.rightsWarningCount;
      Append(text, {text.empty() ? "" : ", ", std::to_string(count),
                    count == 1 ? " report or folder" : " reports or folders",
                    " could have been changed by others"});
    }
    add(summary.cdReleaseNotCounted.size(), "computer",
        " had cd-release rows in a file not counted");
    return "Not complete: no computer is impacted so far, but " + text + ".";
  }
  Append(text, {"Not impacted: none of the ", CountOf(summary.computers, "computer"),
                " has or had Basic Edition CD1 2008 Release 1 installed."});
  return text;
}

std::string CdReleaseEndText(const CdReleaseEnd& end) {
  // Only the next row itself reading the record shows where it ended, not a
  // later row that happens to have the same time.
  if (!end.time.empty() && end.answer == Answer::OtherRelease && end.recordRead == end.time) {
    return end.time + " (" + AnswerName(end.answer) + ")";
  }
  std::string text =
      "not known from the report: the next row, " + end.time + ", was " + AnswerName(end.answer);
  // An other-release row that proved nothing: it was not of a later second
  // than the last cd-release row (see FleetTally::AddRow).
  const bool sameSecond = end.answer == Answer::OtherRelease;
  if (sameSecond) text += " but not of a later second than the last cd-release row";
  if (!end.recordRead.empty()) {
    return text + "; the record was read without it at " + end.recordRead;
  }
  return text + (sameSecond ? ", and no row of a later second read the record"
                            : ", and no row since read the record");
}

std::string FormatSummaryText(const FleetSummary& summary) {
  std::string text;
  Append(text, {SummaryVerdict(summary), "\r\n\r\nReport:      ", summary.report,
                "\r\nFiles:       ", FilesRead(summary), "\r\nSummarised:  ", summary.time,
                "\r\nComputers:   ", std::to_string(summary.computers), ", from ",
                CountOf(summary.rows, "row"), " (", std::to_string(summary.unreadableRows),
                " could not be read)\r\n\r\nBy latest answer:\r\n"});
  for (std::size_t i = 0; i < summary.counts.size(); ++i) {
    CountLine(text, AnswerName(static_cast<Answer>(i)), summary.counts[i]);
  }
  CountLine(text, "impacted earlier", summary.impactedEarlier.size());
  CountLine(text, "record gone", summary.recordGone.size());
  if (!summary.notAnswered.empty()) CountLine(text, "not answered", summary.notAnswered.size());
  if (summary.missing) CountLine(text, "missing", summary.missing->size());
  if (summary.unexpected) CountLine(text, "unexpected", summary.unexpected->size());

  std::vector<std::vector<std::string>> lines;
  for (const ComputerAnswer& row : summary.impacted) {
    lines.push_back({row.computer, row.time, row.since, row.layoutFile, row.matchedLine});
  }
  Section(text,
          "Impacted now (computer, time, first seen impacted, layout file, matched line):", lines);
  lines.clear();
  for (const EarlierImpact& row : summary.impactedEarlier) {
    lines.push_back(
        {row.computer, row.since, row.time, AnswerName(row.latest), CdReleaseEndText(row.end)});
  }
  Section(
      text,
      "Impacted earlier (computer, first seen impacted, time of its last cd-release row, latest "
      "answer, where the CD release ended):",
      lines);
  if (!summary.impacted.empty() || !summary.impactedEarlier.empty()) {
    Append(text, {"\r\n", kFirstSeenNote, "\r\n"});
  }
  lines.clear();
  for (const ComputerAnswer& row : summary.notPerformed) {
    lines.push_back({row.computer, row.time, row.error});
  }
  Section(text, "Test not performed (computer, time, error):", lines);
  lines.clear();
  for (const RecordGone& row : summary.recordGone) lines.push_back({row.computer, row.since});
  Section(text, "Record gone (computer, first row without the record since it was found):", lines);
  if (!summary.recordGone.empty()) Append(text, {"\r\n", kRecordGoneNote, "\r\n"});
  lines.clear();
  for (const NotAnswered& row : summary.notAnswered) {
    lines.push_back({row.computer, row.state, row.time, row.file + ": " + row.reason});
  }
  Section(text,
          "Not answered (device, the agent's state and its time, export and why; never counted "
          "clear):",
          lines);
  lines.clear();
  if (summary.missing) {
    for (const std::string& name : *summary.missing) lines.push_back({name});
  }
  Section(text, "Missing (expected, never reported):", lines);
  lines.clear();
  if (summary.unexpected) {
    for (const std::string& name : *summary.unexpected) lines.push_back({name});
  }
  Section(text, "Unexpected (reported, not in the expected list):", lines);
  lines.clear();
  for (const UnreadableRow& row : summary.unreadable) {
    lines.push_back({RowPlace(summary, row) + ": " + row.reason});
  }
  std::string title = ManyFiles(summary)
                          ? "Rows that could not be read (file, line, reason; the first "
                          : "Rows that could not be read (line, reason; the first ";
  Append(title, {std::to_string(summary.unreadable.size()), " of ",
                 std::to_string(summary.unreadableRows), "):"});
  Section(text, title, lines);
  lines.clear();
  for (const UnreadableFile& file : summary.unreadableFiles) {
    lines.push_back({file.path + " " + file.reason});
  }
  title = "Files that could not be read as reports (the first ";
  Append(title, {std::to_string(summary.unreadableFiles.size()), " of ",
                 std::to_string(summary.unreadableFileCount), "):"});
  Section(text, title, lines);
  lines.clear();
  for (const RightsWarning& file : summary.rights) lines.push_back({file.path + ": " + RightsText(file)});
  // Only computers, broad groups, owners and accounts no lookup names are
  // judged: a named user or group is the administrator's to trust.
  title = "Rights: reports and folders that computers, broad groups, owners or unnamed accounts "
          "could have changed (the first ";
  Append(title, {std::to_string(summary.rights.size()), " of ",
                 std::to_string(summary.rightsWarningCount),
                 "); their rows were counted, but are not proven:"});
  Section(text, title, lines);
  lines.clear();
  for (const CdReleaseNotCounted& row : summary.cdReleaseNotCounted) {
    lines.push_back({row.computer, row.since, row.time, row.file + " " + row.reason});
  }
  Section(text,
          "Cd-release rows in files not counted (computer, first and last cd-release row, file "
          "and why):",
          lines);
  if (!summary.cdReleaseNotCounted.empty()) Append(text, {"\r\n", kNotCountedNote, "\r\n"});
  if (summary.sharedReport) Append(text, {"\r\n", kSharedReportNote, "\r\n"});
  DayTable(text, summary.days);
  return text;
}

}  // namespace kestrum
