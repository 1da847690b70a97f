#include "summary/summary_page.h"

#include <algorithm>
#include <tuple>

#include "console/append.h"
#include "platform/text_encoding.h"
#include "summary/summary_exit.h"
#include "summary/summary_text.h"

namespace kestrum {

namespace {

constexpr char kStyle[] =
    "body{font:14px/1.45 'Segoe UI',Arial,sans-serif;color:#1b1b1b;margin:24px;max-width:1100px}"
    "h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px}"
    ".source{color:#555;margin:0 0 16px}"
    ".verdict{font-size:16px;font-weight:600;padding:10px 14px;border-left:6px solid #888;"
    "background:#f4f4f4}.verdict.impacted{border-color:#c62828;background:#fdecea}"
    ".verdict.incomplete{border-color:#e69b00;background:#fff6e0}"
    ".verdict.clear{border-color:#2e7d32;background:#eaf5ea}"
    "table{border-collapse:collapse;margin:4px 0}th,td{border:1px solid #ccc;padding:3px 8px;"
    "text-align:left;vertical-align:top}th{background:#eee}td.n{text-align:right}"
    "td{white-space:pre-wrap;word-break:break-all}.none{color:#666;font-style:italic}"
    "svg text{font:13px 'Segoe UI',Arial,sans-serif;fill:#1b1b1b}"
    "svg.days text{font-size:11px}svg.days text.n{font-size:9px;font-weight:600}"
    "@media print{body{margin:0}*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

struct Bar {
  const char* label;
  std::size_t count;
  const char* colour;
};

// Bars of computers by answer, each with its number written beside it, so
// that the chart reads without its colours too.
void Chart(std::string& html, const std::vector<Bar>& bars) {
  std::size_t most = 0;
  for (const Bar& bar : bars) most = std::max(most, bar.count);
  const int labelWidth = 190, barWidth = 420, rowHeight = 28;
  Append(html, {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"",
                std::to_string(labelWidth + barWidth + 80), "\" height=\"",
                std::to_string(static_cast<int>(bars.size()) * rowHeight + 8),
                "\" role=\"img\" aria-label=\"Computers by latest answer\">\n"});
  int y = 4;
  for (const Bar& bar : bars) {
    const int width = std::max(
        2, most == 0 ? 0 : static_cast<int>(static_cast<double>(bar.count) / most * barWidth));
    const std::string middle = std::to_string(y + 17);
    Append(html, {"<text x=\"0\" y=\"", middle, "\">", bar.label, "</text><rect x=\"",
                  std::to_string(labelWidth), "\" y=\"", std::to_string(y), "\" width=\"",
                  std::to_string(width), "\" height=\"22\" fill=\"", bar.colour, "\"/><text x=\"",
                  std::to_string(labelWidth + width + 8), "\" y=\"", middle, "\">",
                  std::to_string(bar.count), "</text>\n"});
    y += rowHeight;
  }
  html += "</svg>\n";
}

// The page's colour of each answer, indexed by Answer.
constexpr const char* kAnswerColours[] = {"#c62828", "#2e7d32", "#7cb342", "#e69b00"};

// The fleet's last days as stacked bars, one a day: cd-release at the
// bottom, where its number is written on top of the bar, then not
// performed, no installation record and other release. Each bar names its
// day and numbers in a title that a browser shows when it is pointed at.
void DayChart(std::string& html, const std::vector<DayCount>& days) {
  html += "<h2 id=\"days\">The fleet day by day</h2>\n";
  if (days.empty()) {
    html += "<p class=\"none\">No row has a time to count it by.</p>\n";
    return;
  }
  const std::size_t shown = std::min(days.size(), kDaysOnPage);
  const std::size_t first = days.size() - shown;
  std::size_t most = 1;
  for (std::size_t i = first; i < days.size(); ++i) most = std::max(most, days[i].computers);
  const int slot = std::max(9, std::min(30, 760 / static_cast<int>(shown)));
  const int left = 40, top = 20, height = 180, labelStep = (76 + slot - 1) / slot;
  const int width = left + slot * static_cast<int>(shown) + 40;
  Append(html,
         {"<p>", shown == days.size() ? "All " : "The last ",
          shown == days.size() ? "" : std::to_string(shown) + " of ", CountOf(days.size(), "day"),
          " (UTC), each computer by its last row of the day "
          "or before; the number on a bar is the computers impacted.</p>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"days\" width=\"",
          std::to_string(width), "\" height=\"", std::to_string(top + height + 56),
          "\" role=\"img\" aria-label=\"Computers by answer, day by day\">\n"});
  const std::string baseline = std::to_string(top + height);
  Append(html, {"<line x1=\"", std::to_string(left - 4), "\" y1=\"", baseline, "\" x2=\"",
                std::to_string(width - 30), "\" y2=\"", baseline, "\" stroke=\"#888\"/>\n",
                "<text x=\"", std::to_string(left - 8), "\" y=\"", std::to_string(top + 4),
                "\" text-anchor=\"end\">", std::to_string(most), "</text>\n"});
  // Bottom to top; the pixel edges are rounded once, so the parts meet.
  constexpr Answer kOrder[] = {Answer::CdRelease, Answer::NotPerformed,
                               Answer::NoInstallationRecord, Answer::OtherRelease};
  for (std::size_t i = first; i < days.size(); ++i) {
    const DayCount& day = days[i];
    const int x = left + slot * static_cast<int>(i - first);
    const std::string barX = std::to_string(x + 1), barWidth = std::to_string(slot - 2);
    Append(html, {"<g><title>", day.date, ": ", CountOf(day.computers, "computer"), " reported"});
    for (const Answer answer : kOrder) {
      Append(html, {", ", std::to_string(day.counts[static_cast<std::size_t>(answer)]), " ",
                    AnswerName(answer)});
    }
    html += "</title>";
    std::size_t below = 0;
    const auto edge = [&](std::size_t count) {
      return top + height - static_cast<int>((count * height + most / 2) / most);
    };
    for (const Answer answer : kOrder) {
      const std::size_t count = day.counts[static_cast<std::size_t>(answer)];
      if (count == 0) continue;
      const int bottom = edge(below), upper = edge(below + count);
      below += count;
      Append(html, {"<rect x=\"", barX, "\" y=\"", std::to_string(upper), "\" width=\"", barWidth,
                    "\" height=\"", std::to_string(std::max(1, bottom - upper)), "\" fill=\"",
                    kAnswerColours[static_cast<std::size_t>(answer)], "\"/>"});
    }
    const std::string impacted =
        std::to_string(day.counts[static_cast<std::size_t>(Answer::CdRelease)]);
    Append(html,
           {"<text class=\"n\" x=\"", std::to_string(x + slot / 2), "\" y=\"",
            std::to_string(edge(below) - 3), "\" text-anchor=\"middle\">", impacted, "</text>"});
    // Dates counted back from the last day, as many as fit.
    if ((days.size() - 1 - i) % static_cast<std::size_t>(labelStep) == 0) {
      Append(html, {"<text x=\"", std::to_string(x + slot / 2), "\" y=\"",
                    std::to_string(top + height + 16), "\" text-anchor=\"middle\">", day.date,
                    "</text>"});
    }
    html += "</g>\n";
  }
  // The legend, in the order of the parts from the bottom up.
  int legendX = left;
  const std::string legendY = std::to_string(top + height + 34);
  for (const Answer answer : kOrder) {
    Append(html, {"<rect x=\"", std::to_string(legendX), "\" y=\"", legendY,
                  "\" width=\"12\" height=\"12\" fill=\"",
                  kAnswerColours[static_cast<std::size_t>(answer)], "\"/><text x=\"",
                  std::to_string(legendX + 16), "\" y=\"", std::to_string(top + height + 45), "\">",
                  AnswerName(answer), "</text>\n"});
    legendX += 16 + 8 * static_cast<int>(std::string_view(AnswerName(answer)).size()) + 18;
  }
  html += "</svg>\n";
}

// A heading and a table, or a line saying there is nothing to list.
void Table(std::string& html, const char* id, const char* title,
           std::initializer_list<const char*> columns,
           const std::vector<std::vector<std::string>>& rows) {
  Append(html, {"<h2 id=\"", id, "\">", title, " (", std::to_string(rows.size()), ")</h2>\n"});
  if (rows.empty()) {
    html += "<p class=\"none\">None.</p>\n";
    return;
  }
  html += "<table>\n<tr>";
  for (const char* column : columns) Append(html, {"<th>", column, "</th>"});
  html += "</tr>\n";
  for (const auto& row : rows) {
    html += "<tr>";
    for (const std::string& cell : row) Append(html, {"<td>", HtmlText(cell), "</td>"});
    html += "</tr>\n";
  }
  html += "</table>\n";
}

void CountRow(std::string& html, const char* label, std::size_t count) {
  Append(html, {"<tr><th>", label, "</th><td class=\"n\">", std::to_string(count), "</td></tr>\n"});
}

// Under a list cut short: how many of how many it shows.
void FirstListed(std::string& html, std::size_t listed, std::size_t count) {
  if (count > listed) {
    Append(html, {"<p>The first ", std::to_string(listed), " of ", std::to_string(count),
                  " are listed.</p>\n"});
  }
}

}  // namespace

std::string HtmlText(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (const char ch : valid) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters are not allowed in an HTML text.
        if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') ||
            ch == '\x7F') {
          out += "\xEF\xBF\xBD";
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string FormatSummaryPage(const FleetSummary& summary) {
  const CliExitCode exitCode = SummaryExitCode(summary);
  std::string html = kPageStart;
  Append(html, {"<title>Kestrum fleet summary: ", HtmlText(summary.report), ", ",
                HtmlText(summary.time), "</title>\n<style>", kStyle,
                "</style>\n</head>\n<body>\n"
                "<h1>Varnelle Basic Edition 2008: CD release check of the fleet</h1>\n"
                "<p class=\"source\">Report ",
                HtmlText(summary.report), " (", HtmlText(FilesRead(summary)), "), summarised ",
                HtmlText(summary.time), " by kestrum-cli ", HtmlText(summary.version),
                ".</p>\n<p class=\"verdict ",
                exitCode == ExitImpacted       ? "impacted"
                : exitCode == ExitNotPerformed ? "incomplete"
                                               : "clear",
                "\">", HtmlText(SummaryVerdict(summary)), "</p>\n"});

  std::vector<Bar> bars = {
      {"cd-release", summary.counts[0], kAnswerColours[0]},
      {"other-release", summary.counts[1], kAnswerColours[1]},
      {"no-installation-record", summary.counts[2], kAnswerColours[2]},
      {"not-performed", summary.counts[3], kAnswerColours[3]},
  };
  if (!summary.notAnswered.empty()) {
    bars.push_back({"not answered", summary.notAnswered.size(), "#757575"});
  }
  if (summary.missing) bars.push_back({"missing", summary.missing->size(), "#9e9e9e"});
  html += "<h2 id=\"chart\">Computers by latest answer</h2>\n";
  Chart(html, bars);

  html += "<table class=\"counts\">\n";
  CountRow(html, "computers", summary.computers);
  for (const Bar& bar : bars) CountRow(html, bar.label, bar.count);
  CountRow(html, "impacted earlier", summary.impactedEarlier.size());
  CountRow(html, "record gone", summary.recordGone.size());
  if (summary.unexpected) CountRow(html, "unexpected", summary.unexpected->size());
  CountRow(html, "report files read", summary.reports);
  CountRow(html, "files that could not be read as reports", summary.unreadableFileCount);
  CountRow(html, "reports and folders that others could have changed", summary.rightsWarningCount);
  CountRow(html, "computers with cd-release rows not counted", summary.cdReleaseNotCounted.size());
  CountRow(html, "rows", summary.rows);
  CountRow(html, "rows that could not be read", summary.unreadableRows);
  html += "</table>\n";
  DayChart(html, summary.days);

  std::vector<std::vector<std::string>> rows;
  for (const ComputerAnswer& row : summary.impacted) {
    rows.push_back({row.computer, row.time, row.since, row.layoutFile, row.matchedLine});
  }
  Table(html, "impacted", "Impacted now",
        {"Computer", "Time", "First seen impacted", "Layout file", "Matched line"}, rows);
  rows.clear();
  for (const EarlierImpact& row : summary.impactedEarlier) {
    rows.push_back(
        {row.computer, row.since, row.time, AnswerName(row.latest), CdReleaseEndText(row.end)});
  }
  Table(html, "impacted-earlier", "Impacted earlier",
        {"Computer", "First seen impacted", "Last cd-release row", "Latest answer",
         "Where the CD release ended"},
        rows);
  if (!summary.impacted.empty() || !summary.impactedEarlier.empty()) {
    Append(html, {"<p class=\"note\">", kFirstSeenNote, "</p>\n"});
  }
  rows.clear();
  for (const ComputerAnswer& row : summary.notPerformed) {
    rows.push_back({row.computer, row.time, row.error});
  }
  Table(html, "not-performed", "Test not performed", {"Computer", "Time", "Error"}, rows);
  rows.clear();
  for (const RecordGone& row : summary.recordGone) rows.push_back({row.computer, row.since});
  Table(html, "record-gone", "Record gone",
        {"Computer", "First row without the record since it was found"}, rows);
  if (!summary.recordGone.empty()) {
    Append(html, {"<p class=\"note\">", kRecordGoneNote, "</p>\n"});
  }
  rows.clear();
  for (const NotAnswered& row : summary.notAnswered) {
    rows.push_back({row.computer, row.state, row.time, row.file, row.reason});
  }
  Table(html, "not-answered", "Not answered: in an agent's export, no answer (never counted clear)",
        {"Device", "Agent's state", "Its time", "Export", "Why"}, rows);
  for (const auto& [id, title, names] :
       {std::tuple{"missing", "Missing: expected, never reported", &summary.missing},
        std::tuple{"unexpected", "Unexpected: reported, not in the expected list",
                   &summary.unexpected}}) {
    if (!*names) continue;
    rows.clear();
    for (const std::string& name : **names) rows.push_back({name});
    Table(html, id, title, {"Computer"}, rows);
  }
  rows.clear();
  const bool manyFiles = ManyFiles(summary);
  for (const UnreadableRow& row : summary.unreadable) {
    rows.push_back({std::to_string(row.line), row.reason});
    if (manyFiles) rows.back().insert(rows.back().begin(), row.file);
  }
  if (manyFiles) {
    Table(html, "unreadable", "Rows that could not be read", {"File", "Line", "Reason"}, rows);
  } else {
    Table(html, "unreadable", "Rows that could not be read", {"Line", "Reason"}, rows);
  }
  FirstListed(html, summary.unreadable.size(), summary.unreadableRows);
  rows.clear();
  for (const UnreadableFile& file : summary.unreadableFiles)
    rows.push_back({file.path, file.reason});
  Table(html, "unreadable-files", "Files that could not be read as reports", {"File", "Reason"},
        rows);
  FirstListed(html, summary.unreadableFiles.size(), summary.unreadableFileCount);
  rows.clear();
  for (const RightsWarning& file : summary.rights) rows.push_back({file.path, RightsText(file)});
  Table(html, "rights",
        "Rights: reports and folders that computers, broad groups, owners or unnamed accounts "
        "could have changed",
        {"File or folder", "Who may change it"}, rows);
  FirstListed(html, summary.rights.size(), summary.rightsWarningCount);
  rows.clear();
  for (const CdReleaseNotCounted& row : summary.cdReleaseNotCounted) {
    rows.push_back({row.computer, row.since, row.time, row.file, row.reason});
  }
  Table(html, "cd-release-not-counted", "Cd-release rows in files not counted",
        {"Computer", "First cd-release row", "Last cd-release row", "File", "Why not counted"},
        rows);
  if (!summary.cdReleaseNotCounted.empty()) {
    Append(html, {"<p>", HtmlText(kNotCountedNote), "</p>\n"});
  }
  if (summary.sharedReport) Append(html, {"<p class=\"note\">", kSharedReportNote, "</p>\n"});
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace kestrum
