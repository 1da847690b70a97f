// The console program's outputs from arbitrary bytes: the input gives the
// code page and three texts (engine path, layout file, matched line), each
// taken once as ANSI through the code page and once as raw bytes. The JSON
// must parse with a real parser and give back each text as UTF-8, with
// U+FFFD for what does not decode; the CSV row must read back through the
// report's own reader to the same fields, and no cell of it may begin as a
// spreadsheet formula.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/json_string.h"
#include "finding/csv_output.h"
#include "finding/json_output.h"
#include "platform/text_encoding.h"
#include "report/report_format.h"
#include "tests/csv_reader.h"
#include "tests/fake_console_services.h"
#include "tests/rows_to.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckOutputs(const std::string& engine, const std::string& layout, const std::string& line,
                  const std::string& error) {
  kestrum::Finding finding;
  finding.answer = kestrum::Answer::CdRelease;
  finding.version = "1.1.0";
  finding.computer = line;
  finding.time = "2026-12-16T09:30:05Z";
  finding.enginePath = engine;
  finding.layoutFile = layout;
  finding.matchedLine = line;
  finding.error = kestrum::ErrorInfo{-1, error};

  const std::string json = kestrum::FormatJson(finding);
  Require(json.find('\n') == std::string::npos && json.find('\r') == std::string::npos);
  const auto object = nlohmann::json::parse(json, nullptr, false);
  Require(!object.is_discarded());
  Require(object["enginePath"] == kestrum::ValidUtf8(engine));
  Require(object["layoutFile"] == kestrum::ValidUtf8(layout));
  Require(object["matchedLine"] == kestrum::ValidUtf8(line));
  Require(object["error"]["message"] == kestrum::ValidUtf8(error));

  const std::string row = kestrum::FormatCsvRow(finding);
  const auto rows = kestrum::testing::ReadCsv(row);
  Require(rows.has_value() && rows->size() == 1 && (*rows)[0].size() == 9);
  // No cell as written is one that a spreadsheet would run as a formula.
  for (const std::string& cell : (*rows)[0]) {
    Require(cell.empty() || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos);
  }
  // Read back as the summary reads it, every field is the one written (a row
  // beyond the reader's limits of lines and bytes is refused as a whole).
  if (std::count(row.begin(), row.end(), '\n') >= kestrum::ReportRowReader::kMaxRowLines ||
      row.size() > kestrum::ReportRowReader::kMaxRowBytes) {
    return;
  }
  std::vector<std::string> fields;
  kestrum::testing::RowsTo readerRows(
      [&](std::size_t, const kestrum::ReportRowReader::Fields& read) {
        fields.assign(read.begin(), read.end());
      },
      [&](std::size_t, const char*) { Require(false); });
  kestrum::ReportRowReader reader(readerRows);
  reader.Feed(row);
  reader.Finish();
  Require(fields.size() == 9);
  Require(fields[0] == kestrum::ValidUtf8(line));
  Require(fields[5] == kestrum::ValidUtf8(engine));
  Require(fields[6] == kestrum::ValidUtf8(layout));
  Require(fields[7] == kestrum::ValidUtf8(line));
  Require(fields[8] == "-1: " + kestrum::ValidUtf8(error) || (error.empty() && fields[8] == "-1"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Texts are separated by 0xFF 0x00, which no text then holds.
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string texts[4];
  for (std::string& text : texts) {
    const std::size_t end = rest.find(std::string_view("\xFF\0", 2));
    text = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  CheckOutputs(texts[0], texts[1], texts[2], texts[3]);

  kestrum::testing::FakeConsoleServices console;
  console.codePage = (data[0] & 1) != 0 ? 932 : 1252;
  std::string ansi[3];
  for (int i = 0; i < 3; ++i) {
    ansi[i] = kestrum::AnsiToUtf8(console, texts[i]);
    Require(kestrum::ValidUtf8(ansi[i]) == ansi[i]);
  }
  CheckOutputs(ansi[0], ansi[1], ansi[2], texts[3]);
  return 0;
}
