#include "summary/fleet_csv.h"

#include "console/append.h"
#include "report/report_format.h"

namespace kestrum {

std::string ComputerCsvStart() {
  std::string start = kUtf8ByteOrderMark;
  Append(start, {kComputerCsvHeader, "\r\n"});
  return start;
}

std::string ComputerCsvStartBefore17() {
  std::string start = kUtf8ByteOrderMark;
  Append(start, {kComputerCsvHeaderBefore17, "\r\n"});
  return start;
}

std::string FormatComputerCsv(const FleetSummary& summary) {
  std::string csv = ComputerCsvStart();
  for (const ComputerLine& line : summary.lines) {
    const bool reported = line.runs > 0;
    const ComputerAnswer& row = line.latest;
    const char* expected = !line.expected ? "" : *line.expected ? "yes" : "no";
    const std::string cells[] = {CsvField(row.computer),
                                 line.status,
                                 reported ? AnswerName(line.answer) : "",
                                 CsvField(row.time),
                                 reported ? std::to_string(line.runs) : "",
                                 CsvField(row.since),
                                 CsvField(line.lastCdRelease),
                                 CsvField(row.layoutFile),
                                 CsvField(row.matchedLine),
                                 CsvField(row.error),
                                 expected,
                                 // Where the report proves the CD release gone.
                                 CsvField(line.end.recordRead)};
    for (const std::string& cell : cells) Append(csv, {&cell == cells ? "" : ",", cell});
    csv += "\r\n";
  }
  return csv;
}

}  // namespace kestrum
