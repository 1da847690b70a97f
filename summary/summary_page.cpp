#include "summary/summary_page.h"

#include <algorithm>

#include "platform/text_encoding.h"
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
    "@media print{body{margin:0}.verdict{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

struct Bar {
  const char* label;
  std::size_t count;
  const char* colour;
};

std::string Chart(const std::vector<Bar>& bars) {
  const std::size_t most = std::max_element(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
                             return a.count < b.count;
                           })->count;
  const int labelWidth = 190, barWidth = 420, rowHeight = 28;
  const int height = static_cast<int>(bars.size()) * rowHeight + 8;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(labelWidth + barWidth + 80) + "\" height=\"" +
                    std::to_string(height) +
                    "\" role=\"img\" aria-label=\"Computers by latest answer\">\n";
  int y = 4;
  for (const Bar& bar : bars) {
    const int width =
        most == 0 ? 0 : static_cast<int>(static_cast<double>(bar.count) / most * barWidth);
    const std::string top = std::to_string(y), middle = std::to_string(y + 17);
    svg += "<text x=\"0\" y=\"" + middle + "\">" + bar.label + "</text>";
    svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + top + "\" width=\"" +
           std::to_string(std::max(width, 2)) + "\" height=\"22\" fill=\"" + bar.colour + "\"/>";
    svg += "<text x=\"" + std::to_string(labelWidth + std::max(width, 2) + 8) + "\" y=\"" + middle +
           "\">" + std::to_string(bar.count) + "</text>\n";
    y += rowHeight;
  }
  return svg + "</svg>\n";
}

std::string Cell(std::string_view text) { return "<td>" + HtmlText(text) + "</td>"; }

// A table with its heading, or a line saying there is nothing to list.
std::string Table(const char* title, const std::vector<const char*>& columns,
                  const std::vector<std::vector<std::string>>& rows, const char* id) {
  std::string html = std::string("<h2 id=\"") + id + "\">" + title + " (" +
                     std::to_string(rows.size()) + ")</h2>\n";
  if (rows.empty()) return html + "<p class=\"none\">None.</p>\n";
  html += "<table>\n<tr>";
  for (const char* column : columns) html += std::string("<th>") + column + "</th>";
  html += "</tr>\n";
  for (const auto& row : rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += Cell(cell);
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

std::string HtmlText(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (const char ch : valid) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
          out += "\xEF\xBF\xBD";
        } else if (ch == '\x7F') {
          out += "\xEF\xBF\xBD";
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string FormatSummaryPage(const FleetSummary& summary) {
  const int exitCode = SummaryExitCode(summary);
  const char* verdictClass = exitCode == 1 ? "impacted" : exitCode == 2 ? "incomplete" : "clear";
  std::string html = kPageStart;
  html += "<title>Kestrum fleet summary: " + HtmlText(summary.report) + ", " +
          HtmlText(summary.time) + "</title>\n";
  html += std::string("<style>") + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>Varnelle Basic Edition 2008: CD release check of the fleet</h1>\n";
  html += "<p class=\"source\">Report " + HtmlText(summary.report) + ", summarised " +
          HtmlText(summary.time) + " by kestrum-cli " + HtmlText(summary.version) + ".</p>\n";
  html += std::string("<p class=\"verdict ") + verdictClass + "\">" +
          HtmlText(SummaryVerdict(summary)) + "</p>\n";

  std::vector<Bar> bars = {
      {"cd-release", summary.counts[0], "#c62828"},
      {"other-release", summary.counts[1], "#2e7d32"},
      {"no-installation-record", summary.counts[2], "#7cb342"},
      {"not-performed", summary.counts[3], "#e69b00"},
  };
  if (summary.missing) bars.push_back({"missing", summary.missing->size(), "#9e9e9e"});
  html += "<h2 id=\"chart\">Computers by latest answer</h2>\n" + Chart(bars);

  html += "<table class=\"counts\">\n<tr><th>Computers</th><td class=\"n\">" +
          std::to_string(summary.computers) + "</td></tr>\n";
  for (const Bar& bar : bars) {
    html += std::string("<tr><th>") + bar.label + "</th><td class=\"n\">" +
            std::to_string(bar.count) + "</td></tr>\n";
  }
  html += "<tr><th>impacted earlier</th><td class=\"n\">" +
          std::to_string(summary.impactedEarlier.size()) + "</td></tr>\n";
  if (summary.unexpected) {
    html += "<tr><th>unexpected</th><td class=\"n\">" + std::to_string(summary.unexpected->size()) +
            "</td></tr>\n";
  }
  html += "<tr><th>rows</th><td class=\"n\">" + std::to_string(summary.rows) + "</td></tr>\n";
  html += "<tr><th>rows that could not be read</th><td class=\"n\">" +
          std::to_string(summary.unreadableRows) + "</td></tr>\n</table>\n";

  std::vector<std::vector<std::string>> rows;
  for (const ComputerAnswer& row : summary.impacted) {
    rows.push_back({row.computer, row.time, row.layoutFile, row.matchedLine});
  }
  html += Table("Impacted now", {"Computer", "Time", "Layout file", "Matched line"}, rows, "impacted");
  rows.clear();
  for (const EarlierImpact& row : summary.impactedEarlier) {
    rows.push_back({row.computer, row.time, AnswerName(row.latest)});
  }
  html += Table("Impacted earlier", {"Computer", "Last cd-release row", "Latest answer"}, rows,
                "impacted-earlier");
  rows.clear();
  for (const ComputerAnswer& row : summary.notPerformed) rows.push_back({row.computer, row.time, row.error});
  html += Table("Test not performed", {"Computer", "Time", "Error"}, rows, "not-performed");
  if (summary.missing) {
    rows.clear();
    for (const std::string& name : *summary.missing) rows.push_back({name});
    html += Table("Missing: expected, never reported", {"Computer"}, rows, "missing");
  }
  if (summary.unexpected) {
    rows.clear();
    for (const std::string& name : *summary.unexpected) rows.push_back({name});
    html += Table("Unexpected: reported, not in the expected list", {"Computer"}, rows, "unexpected");
  }
  rows.clear();
  for (const UnreadableRow& row : summary.unreadable) rows.push_back({std::to_string(row.line), row.reason});
  html += Table("Rows that could not be read", {"Line", "Reason"}, rows, "unreadable");
  if (summary.unreadableRows > summary.unreadable.size()) {
    html += "<p>The first " + std::to_string(summary.unreadable.size()) + " of " +
            std::to_string(summary.unreadableRows) + " are listed.</p>\n";
  }
  return html + "</body>\n</html>\n";
}

}  // namespace kestrum
