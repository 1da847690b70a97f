// Reads what the console program wrote, with a real JSON parser and a strict
// CSV reader, for the end-to-end script. Built natively by that script.
//   readout json < OUTPUT   one JSON object on one line, with exactly the
//                           program's keys in order; prints key=value, each
//                           value as JSON
//   readout csv FILE        a report: byte-order mark, header, rows; prints
//                           each row after the header as a JSON array
//   readout quote TEXT      TEXT as a JSON string, to compare with the above
// Exits 1 with a reason when the input is not what the program promises.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "finding/csv_output.h"
#include "tests/csv_reader.h"

namespace {

int Refuse(const std::string& why) {
  std::cerr << "readout: " << why << "\n";
  return 1;
}

int ReadJson() {
  const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
    return Refuse("the output does not end in CRLF");
  }
  if (text.find('\n') != text.size() - 1) return Refuse("the output is not one line");
  const auto object = nlohmann::ordered_json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return Refuse("not a JSON object: " + text);
  const std::vector<std::string> keys = {"tool",       "version",    "computer",    "time",
                                         "answer",     "impacted",   "exitCode",    "enginePath",
                                         "layoutFile", "matchedLine", "error"};
  std::vector<std::string> seen;
  for (const auto& item : object.items()) seen.push_back(item.key());
  if (seen != keys) return Refuse("keys are not the program's: " + text);
  for (const auto& item : object.items()) std::cout << item.key() << "=" << item.value().dump() << "\n";
  return 0;
}

int ReadCsvReport(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(std::string("cannot read ") + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  const std::string bom = kestrum::kUtf8ByteOrderMark;
  if (text.compare(0, bom.size(), bom) != 0) return Refuse("no byte-order mark");
  const auto rows = kestrum::testing::ReadCsv(std::string_view(text).substr(bom.size()));
  if (!rows || rows->empty()) return Refuse("not well-formed CSV");
  const auto header = kestrum::testing::ReadCsv(std::string(kestrum::kCsvHeader) + "\r\n");
  if ((*rows)[0] != (*header)[0]) return Refuse("the first row is not the header");
  for (std::size_t i = 1; i < rows->size(); ++i) {
    if ((*rows)[i].size() != (*header)[0].size()) return Refuse("a row of another width");
    std::cout << nlohmann::json((*rows)[i]).dump() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "json" && argc == 2) return ReadJson();
  if (mode == "csv" && argc == 3) return ReadCsvReport(argv[2]);
  if (mode == "quote" && argc == 3) {
    std::cout << nlohmann::json(argv[2]).dump() << "\n";
    return 0;
  }
  return Refuse("usage: readout json < OUTPUT | readout csv FILE | readout quote TEXT");
}
