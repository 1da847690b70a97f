// The summary from arbitrary bytes, as a report and as an expected list: it
// never crashes; the rows are the same whatever blocks the report arrives
// in; the JSON always parses and names each computer once; and in the page
// every '<' opens one of the page's own tags, so no byte of the input can
// open a tag (or a script); the CSV of computers is well formed, has no cell
// that a spreadsheet would run, and a line for every computer; and the days
// add up.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "platform/os_services.h"
#include "report/report_format.h"
#include "tests/csv_reader.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_services.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Rows(std::string_view text, std::size_t block) {
  std::vector<std::string> events;
  kestrum::ReportRowReader reader(
      [&](std::size_t line, const kestrum::ReportRowReader::Fields& fields) {
        std::string event = std::to_string(line);
        for (const auto& field : fields) {
          event += '\x1F';
          event += field;
        }
        events.push_back(event);
      },
      [&](std::size_t line, const char* reason) {
        events.push_back(std::to_string(line) + reason);
      });
  for (std::size_t at = 0; at < text.size(); at += block) reader.Feed(text.substr(at, block));
  reader.Finish();
  return events;
}

// Whether every '<' of the page begins a tag the page itself writes.
bool OnlyOwnTags(const std::string& page) {
  static const std::set<std::string> kTags = {"html",  "head", "meta", "title", "style", "body",
                                              "h1",    "h2",   "p",    "svg",   "text",  "rect",
                                              "table", "tr",   "th",   "td",    "g",     "line"};
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    if (page.compare(at, 15, "<!DOCTYPE html>") == 0) continue;
    std::size_t name = at + 1 + (page.compare(at + 1, 1, "/") == 0 ? 1 : 0);
    const std::size_t end = page.find_first_of(" >/", name);
    if (end == std::string::npos || kTags.count(page.substr(name, end - name)) == 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const unsigned control = static_cast<unsigned char>(input[0]);
  const std::string_view rest = input.substr(1);
  const std::size_t split = rest.find('\xFF');
  const std::string_view body = rest.substr(0, split);
  const std::string_view list = split == std::string_view::npos ? "" : rest.substr(split + 1);

  // Blocks of 1 to 64 bytes against one block: rows across every boundary.
  Require(Rows(body, 1u + control % 64) == Rows(body, 1 << 20));

  kestrum::testing::FakeOsServices os;
  const kestrum::ScopedOsServices installed(os);
  kestrum::testing::FakeConsoleServices console;
  console.codePage = control & 0x80 ? 932 : 1252;
  const std::string report = "C:\\Reports\\cd.csv", names = "C:\\Reports\\list.txt";
  const std::string page = "C:\\Reports\\fleet.html", csv = "C:\\Reports\\computers.csv";
  const std::string head =
      control & 0x40 ? "" : std::string(kestrum::kUtf8ByteOrderMark) + kestrum::kCsvHeader + "\r\n";
  console.AddFile(report, head + std::string(body));
  console.AddFile(names, std::string(list));

  const int status =
      kestrum::RunCli(console, {"--summary", report, "--expect", names, "--json", "--html", page,
                                "--csv", csv});
  Require(status >= 0 && status <= 3);
  Require(console.Contents(report) == head + std::string(body));
  const std::string out = console.PipeBytes(win::STD_OUTPUT_HANDLE);
  if (out.empty()) return 0;
  const auto json = nlohmann::json::parse(out, nullptr, false);
  Require(!json.is_discarded() && json["exitCode"] == status);
  std::set<std::string> seen;
  for (const char* list : {"impacted", "notPerformed"}) {
    for (const auto& item : json[list]) Require(seen.insert(item["computer"]).second);
  }
  std::size_t computers = 0;
  for (const auto& day : json["days"]) {
    std::size_t sum = 0;
    for (const auto& count : day["counts"]) sum += count.get<std::size_t>();
    Require(sum == day["computers"] && day["computers"] >= computers);
    computers = day["computers"];
  }
  Require(json["days"].empty() || computers == json["computers"]);
  if (status != 3) {
    const std::string html = console.Contents(page);
    Require(OnlyOwnTags(html));
    Require(html.find("<script") == std::string::npos);
    const std::string lines = console.Contents(csv);
    Require(lines.compare(0, 3, kestrum::kUtf8ByteOrderMark) == 0);
    const auto rows = kestrum::testing::ReadCsv(std::string_view(lines).substr(3));
    Require(rows.has_value() &&
            rows->size() == 1 + json["computers"].get<std::size_t>() + json["missing"].size());
    for (std::size_t i = 1; i < rows->size(); ++i) {
      Require((*rows)[i].size() == 11);
      for (const std::string& cell : (*rows)[i]) {
        Require(cell.empty() ||
                std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos);
      }
    }
  }
  return 0;
}
