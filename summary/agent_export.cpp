#include "summary/agent_export.h"

#include "summary/agent_csv.h"
#include "summary/export_text.h"
#include "summary/graph_json.h"

namespace kestrum {

const char kNotAnAgentExport[] = "is not an export of an agent.";

namespace {

// The next line of `rest` without its line end; the rest of the text is a
// line only when it is the whole file's.
bool NextLine(std::string_view& rest, std::string_view& line, bool wholeFile) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos && !wholeFile) return false;
  line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace

ExportKind ClassifyExportStart(std::string_view start, bool wholeFile) {
  const std::string text = ExportStartText(start, wholeFile);
  const ExportKind undecided = !wholeFile && start.size() < kExportStartBytes
                                   ? ExportKind::TooShort
                                   : ExportKind::NotAnExport;
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return undecided;
  if (text[first] == '[' || text[first] == '{') return ExportKind::GraphJson;
  // A CSV export's header is its first line, or its second after the
  // #TYPE line of Export-Csv.
  std::string_view rest = text, line;
  if (!NextLine(rest, line, wholeFile)) return undecided;
  if (line.substr(0, 5) == "#TYPE" && !NextLine(rest, line, wholeFile)) return undecided;
  return CsvHeaderKind(line);
}

ExportReadOutcome ReadAgentExport(ExportKind kind, ExportBytes& bytes, AgentRecords& records) {
  ExportText text(bytes);
  switch (kind) {
    case ExportKind::GraphJson:
      return ReadGraphJson(text, records);
    case ExportKind::IntuneCsv:
    case ExportKind::ConfigMgrCsv:
      return ReadAgentCsv(kind, text, records);
    case ExportKind::NotAnExport:
    case ExportKind::TooShort:
      break;
  }
  ExportReadOutcome outcome;
  outcome.reason = kNotAnAgentExport;
  return outcome;
}

}  // namespace kestrum
