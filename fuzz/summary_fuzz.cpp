// The summary from arbitrary bytes, as a report and as an expected list: it
// never crashes; the rows are the same whatever blocks the report arrives
// in, and the answers the same whatever files they are split over (at a row
// between two shared reports, or by computer into a folder of computers'
// own files); the JSON always parses and names each computer once; and in the page
// every '<' opens one of the page's own tags, so no byte of the input can
// open a tag (or a script); the CSV of computers is well formed, has no cell
// that a spreadsheet would run, and a line for every computer; and the days
// add up.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "platform/os_services.h"
#include "report/report_format.h"
#include "summary/computer_index.h"
#include "summary/fleet_tally.h"
#include "summary/read_reports.h"
#include "summary/report_set.h"
#include "summary/summary_json.h"
#include "tests/csv_reader.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_services.h"
#include "tests/rows_to.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Rows(std::string_view text, std::size_t block) {
  std::vector<std::string> events;
  kestrum::testing::RowsTo readerRows(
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
  kestrum::ReportRowReader reader(readerRows);
  for (std::size_t at = 0; at < text.size(); at += block) reader.Feed(text.substr(at, block));
  reader.Finish();
  return events;
}

// The rows of a report body as its fields, or nothing for an unreadable one.
std::vector<std::optional<kestrum::ReportRowReader::Fields>> FieldRows(
    std::string_view text, std::vector<std::string>& store) {
  std::vector<std::optional<kestrum::ReportRowReader::Fields>> rows;
  std::vector<std::vector<std::string>> copies;
  kestrum::testing::RowsTo readerRows(
      [&](std::size_t, const kestrum::ReportRowReader::Fields& fields) {
        copies.emplace_back(fields.begin(), fields.end());
        rows.emplace_back(kestrum::ReportRowReader::Fields{});
      },
      [&](std::size_t, const char*) {
        copies.emplace_back();
        rows.emplace_back(std::nullopt);
      });
  kestrum::ReportRowReader reader(readerRows);
  reader.Feed(text);
  reader.Finish();
  store.clear();
  for (const auto& copy : copies) store.insert(store.end(), copy.begin(), copy.end());
  std::size_t at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    for (auto& field : *rows[i]) field = store[at++];
  }
  return rows;
}

// The summary's JSON without what names the files: the answers alone.
nlohmann::json Answers(nlohmann::json json, bool keepUnreadableReasons) {
  json.erase("report");
  json.erase("reports");
  if (keepUnreadableReasons) {
    for (auto& row : json["unreadable"]) {
      row.erase("file");
      row.erase("line");
    }
  } else {
    json.erase("unreadable");
  }
  return json;
}

nlohmann::json Summarise(kestrum::testing::FakeConsoleServices& console,
                         std::vector<std::string> args) {
  args.insert(args.begin(), "--summary");
  args.insert(args.end(), {"--expect", "C:\\Reports\\list.txt", "--json"});
  const int status = kestrum::RunCli(console, args);
  auto json = nlohmann::json::parse(console.PipeBytes(win::STD_OUTPUT_HANDLE), nullptr, false);
  Require(!json.is_discarded() && json["exitCode"] == status);
  return json;
}

// The summary's JSON of the reports at `paths`, read in blocks of `block`
// bytes.
std::string Tallied(kestrum::testing::FakeConsoleServices& console,
                    const std::vector<std::string>& paths, std::size_t block) {
  const kestrum::ReportSet set = kestrum::ResolveReports(console, paths);
  Require(set.message.empty());
  kestrum::FleetTally tally;
  kestrum::RefusedRows refused;
  kestrum::AgentResults agents(tally);
  const kestrum::ReportsRead read =
      kestrum::ReadReports(console, set, tally, agents, refused, block);
  tally.AddAgentDevices(agents.Devices(), agents.Entries());
  kestrum::FleetSummary summary = tally.Summarise(std::nullopt);
  summary.reports = read.read;
  summary.cdReleaseNotCounted = refused.Sorted();
  summary.report = read.refusal;
  Require(console.OpenHandleCount() == 0);
  return kestrum::FormatSummaryJson(summary);
}

// In blocks of any size: the same as in the program's own.
void RequireSameInAnyBlocks(kestrum::testing::FakeConsoleServices& console,
                            const std::vector<std::string>& paths, std::size_t block) {
  Require(Tallied(console, paths, block) == Tallied(console, paths, kestrum::kReportBlockBytes));
}

// A computer's key that can name its file as it is, whatever the fake's paths.
bool PlainKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char ch : key) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_'))
      return false;
  }
  return true;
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

  const int status = kestrum::RunCli(
      console, {"--summary", report, "--expect", names, "--json", "--html", page, "--csv", csv});
  Require(status >= 0 && status <= 3);
  Require(console.Contents(report) == head + std::string(body));
  RequireSameInAnyBlocks(console, {report}, 1 + (control * 7u + size) % 300);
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
  if (status != 3 && !head.empty()) {
    // Cut between two shared reports read in order, at a line end that
    // leaves every row whole: the same answers and the same unreadable rows.
    const nlohmann::json whole = Answers(json, true);
    std::size_t cut = body.empty() ? std::string_view::npos
                                   : body.find('\n', (control * 37u + size) % body.size());
    std::vector<std::string> store;
    if (cut != std::string_view::npos) {
      ++cut;
      const auto before = Rows(body.substr(0, cut), 1 << 20),
                 after = Rows(body.substr(cut), 1 << 20);
      std::vector<std::string> both;
      const auto reason = [](const std::string& event) {  // without its line number
        return event.substr(event.find_first_not_of("0123456789"));
      };
      for (const auto& event : before) both.push_back(reason(event));
      for (const auto& event : after) both.push_back(reason(event));
      std::vector<std::string> all;
      for (const auto& event : Rows(body, 1 << 20)) all.push_back(reason(event));
      if (both == all) {
        kestrum::testing::FakeConsoleServices split;
        split.codePage = console.codePage;
        split.AddFolder("C:\\Sites");
        split.AddFile("C:\\Sites\\a.csv", head + std::string(body.substr(0, cut)));
        split.AddFile("C:\\Sites\\b.csv", head + std::string(body.substr(cut)));
        split.AddFile(names, std::string(list));
        Require(Answers(Summarise(split, {"C:\\Sites\\a.csv", "C:\\Sites\\b.csv"}), true) == whole);
      }
    }

    // By computer, into a folder of their own files: the same rows written
    // anew both as one report and as the folder (and a shared report for
    // the rows no file can be named after) give the same answers.
    std::string one, rest;
    std::map<std::string, std::string> own;
    for (const auto& row : FieldRows(body, store)) {
      if (!row) {
        rest += "unreadable\r\n";
        one += "unreadable\r\n";
        continue;
      }
      std::string line;
      for (const auto& field : *row) line += (line.empty() ? "" : ",") + kestrum::CsvField(field);
      line += "\r\n";
      one += line;
      const std::string key = kestrum::ComputerKey((*row)[kestrum::ColumnComputer]);
      (PlainKey(key) ? own[key] : rest) += line;
    }
    kestrum::testing::FakeConsoleServices joined, folder;
    joined.codePage = folder.codePage = console.codePage;
    joined.AddFile(report, head + one);
    joined.AddFile(names, std::string(list));
    folder.AddFolder("C:\\Fleet");
    // Each file made by its own computer, which may only read and append
    // to it, as its owner too (OWNER RIGHTS); the shared one open to every
    // computer for appending: sound rights change no answer and warn of
    // nothing.
    int account = 2000;
    for (const auto& [key, rows] : own) {
      const std::string path = "C:\\Fleet\\" + key + ".csv";
      const std::string sid = "S-1-5-21-1-2-3-" + std::to_string(account++);
      folder.AddFile(path, head + rows);
      folder.AddAccount(sid, "CORP", key + "$");
      folder.SetSecurity(path, sid,
                         {{"S-1-5-18", 0x1F01FF},
                          {"S-1-5-32-544", 0x1F01FF},
                          {sid, 0x100085},
                          {"S-1-3-4", 0x100085}});
    }
    folder.AddFile("C:\\Reports\\rest.csv", head + rest);
    folder.SetSecurity("C:\\Reports\\rest.csv", "S-1-5-32-544",
                       {{"S-1-5-32-544", 0x1F01FF}, {"S-1-5-21-1-2-3-515", 0x100085}});
    folder.AddFile(names, std::string(list));
    const nlohmann::json byComputer = Summarise(folder, {"C:\\Fleet", "C:\\Reports\\rest.csv"});
    RequireSameInAnyBlocks(folder, {"C:\\Fleet", "C:\\Reports\\rest.csv"}, 1 + size % 5000);
    Require(Answers(Summarise(joined, {report}), false) == Answers(byComputer, false));
    Require(byComputer["unreadableFiles"].empty() && byComputer["reports"] == own.size() + 1);
    Require(byComputer["rights"].empty());
  }
  if (status != 3) {
    const std::string html = console.Contents(page);
    Require(OnlyOwnTags(html));
    Require(html.find("<script") == std::string::npos);
    const std::string lines = console.Contents(csv);
    Require(lines.compare(0, 3, kestrum::kUtf8ByteOrderMark) == 0);
    const auto rows = kestrum::testing::ReadCsv(std::string_view(lines).substr(3));
    Require(rows.has_value() &&
            rows->size() == 1 + json["computers"].get<std::size_t>() + json["missing"].size());
    const std::size_t columns = (*rows)[0].size();
    Require(columns == 12);
    for (std::size_t i = 1; i < rows->size(); ++i) {
      Require((*rows)[i].size() == columns);
      for (const std::string& cell : (*rows)[i]) {
        Require(cell.empty() ||
                std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos);
      }
    }
  }
  return 0;
}
