#include "finding/csv_output.h"

#include <iterator>

#include "platform/text_encoding.h"

namespace kestrum {

std::string FormatCsvRow(const Finding& finding) {
  const std::optional<bool> impacted = Impacted(finding.answer);
  const std::string fields[kReportColumnCount] = {
      finding.computer,
      finding.time,
      finding.version,
      AnswerName(finding.answer),
      impacted ? (*impacted ? "true" : "false") : "",
      finding.enginePath.value_or(""),
      finding.layoutFile.value_or(""),
      finding.matchedLine.value_or(""),
      finding.error ? ErrorText(*finding.error) : "",
  };
  std::string row = CsvField(fields[0]);
  for (std::size_t i = 1; i < std::size(fields); ++i) row += ',' + CsvField(fields[i]);
  return row + "\r\n";
}

}  // namespace kestrum
