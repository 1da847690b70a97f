// The summary's JSON read back with a real parser, and its page's escaping.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "report/report_format.h"
#include "summary/summary_page.h"
#include "summary/summary_text.h"
#include "summary/utc_day.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"
#include "version.h"

namespace kestrum::testing::summary_output_test {
namespace {

constexpr char kReport[] = "C:\\Reports\\cd.csv";
const std::string kHead = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";

class SummaryOutputTest : public FakeOsTest {
 protected:
  FakeConsoleServices console;
  nlohmann::ordered_json Json(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--summary", kReport, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = RunCli(console, args);
    const std::string out = console.PipeBytes(win::STD_OUTPUT_HANDLE);
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    auto json = nlohmann::ordered_json::parse(out);
    EXPECT_EQ(json["exitCode"], status);
    return json;
  }
};

TEST_F(SummaryOutputTest, JsonHasExactlyTheKeysInOrderAndArraysSortedByComputer) {
  console.AddFile(
      kReport, kHead +
                   "PC-09,2026-12-01T08:00:00Z,1.2.0,cd-release,true,E,C:\\P\\insttype.lyt,"
                   "\"wcaivnl\tCD\",\r\n"
                   "PC-03,2026-12-02T08:00:00Z,1.2.0,cd-release,true,E,L3,x,\r\n"
                   "PC-05,2026-12-02T08:00:00Z,1.2.0,cd-release,true,E,L5,x,\r\n"
                   "PC-05,2026-12-03T08:00:00Z,1.2.0,other-release,false,E,L5,,\r\n"
                   "PC-04,2026-12-03T08:00:00Z,1.2.0,not-performed,,E,L4,,\"5: Access denied.\"\r\n"
                   "PC-02,2026-12-03T08:00:00Z,1.2.0,maybe,,E,L4,,\r\n");
  console.AddFile("C:\\Reports\\list.txt", "PC-03\r\nPC-04\r\nPC-05\r\nPC-01\r\n");
  const auto json = Json({"--expect", "C:\\Reports\\list.txt"});
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"tool",
                                            "version",
                                            "time",
                                            "report",
                                            "reports",
                                            "rows",
                                            "unreadableRows",
                                            "computers",
                                            "counts",
                                            "impacted",
                                            "impactedEarlier",
                                            "notPerformed",
                                            "recordGone",
                                            "notAnswered",
                                            "missing",
                                            "unexpected",
                                            "unreadable",
                                            "unreadableFiles",
                                            "rights",
                                            "cdReleaseNotCounted",
                                            "days",
                                            "exitCode"}));
  EXPECT_EQ(json["tool"], "kestrum");
  EXPECT_EQ(json["version"], KESTRUM_VERSION_STRING);
  EXPECT_EQ(json["time"], "2026-12-16T09:30:05Z");
  EXPECT_EQ(json["report"], kReport);
  EXPECT_EQ(json["reports"], 1);
  EXPECT_EQ(json["rows"], 6);
  EXPECT_EQ(json["unreadableRows"], 1);
  EXPECT_EQ(json["computers"], 4);
  EXPECT_EQ(json["counts"].dump(),
            R"({"cd-release":2,"other-release":1,"no-installation-record":0,"not-performed":1})");
  EXPECT_EQ(
      json["impacted"].dump(),
      R"([{"computer":"PC-03","time":"2026-12-02T08:00:00Z","since":"2026-12-02T08:00:00Z","layoutFile":"L3","matchedLine":"x"},)"
      R"({"computer":"PC-09","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","layoutFile":"C:\\P\\insttype.lyt","matchedLine":"wcaivnl\tCD"}])");
  EXPECT_EQ(
      json["impactedEarlier"].dump(),
      R"([{"computer":"PC-05","time":"2026-12-02T08:00:00Z","since":"2026-12-02T08:00:00Z","answer":"other-release",)"
      R"("end":{"time":"2026-12-03T08:00:00Z","answer":"other-release","recordRead":"2026-12-03T08:00:00Z"}}])");
  EXPECT_EQ(json["recordGone"].dump(), "[]");
  EXPECT_EQ(json["notPerformed"].dump(),
            R"([{"computer":"PC-04","time":"2026-12-03T08:00:00Z","error":"5: Access denied."}])");
  EXPECT_EQ(json["missing"].dump(), R"(["PC-01"])");
  EXPECT_EQ(json["unexpected"].dump(), R"(["PC-09"])");
  EXPECT_EQ(json["unreadable"].dump(),
            R"([{"file":"C:\\Reports\\cd.csv","line":7,"reason":"unknown answer"}])");
  EXPECT_EQ(json["unreadableFiles"].dump(), "[]");
  const char* counts = R"(,"counts":{"cd-release":)";
  EXPECT_EQ(json["days"].dump(),
            std::string(R"([{"date":"2026-12-01","computers":1)") + counts +
                R"(1,"other-release":0,"no-installation-record":0,"not-performed":0}},)"
                R"({"date":"2026-12-02","computers":3)" +
                counts +
                R"(3,"other-release":0,"no-installation-record":0,"not-performed":0}},)"
                R"({"date":"2026-12-03","computers":4)" +
                counts + R"(2,"other-release":1,"no-installation-record":0,"not-performed":1}}])");
  EXPECT_EQ(json["exitCode"], 1);

  console = FakeConsoleServices();
  console.AddFile(kReport, kHead);
  const auto empty = Json();
  EXPECT_TRUE(empty["missing"].is_null());
  EXPECT_TRUE(empty["unexpected"].is_null());
  EXPECT_EQ(empty["impacted"].dump(), "[]");
  EXPECT_EQ(empty["days"].dump(), "[]");
  EXPECT_EQ(empty["exitCode"], 2);
}

TEST_F(SummaryOutputTest, EveryTextOnThePageIsEscaped) {
  EXPECT_EQ(HtmlText("<script>alert(\"x\" & 'y')</script>"),
            "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;");
  EXPECT_EQ(HtmlText("a\x01\x7F\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

  console.AddFile(
      kReport,
      kHead + "<b>PC-01,t,1.2.0,cd-release,true,E,\"C:\\<script>alert(1)</script>\\x\",m&m,\r\n");
  const std::string page = "C:\\Reports\\fleet.html";
  EXPECT_EQ(RunCli(console, {"--summary", kReport, "--html", page}), 1);
  const std::string html = console.Contents(page);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;B&gt;PC-01</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("C:\\&lt;script&gt;alert(1)&lt;/script&gt;\\x"), std::string::npos);
  EXPECT_NE(
      html.find("<title>Kestrum fleet summary: C:\\Reports\\cd.csv, 2026-12-16T09:30:05Z</title>"),
      std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos) << "nothing loaded from elsewhere";
  EXPECT_EQ(html.find("href="), std::string::npos);
}

TEST_F(SummaryOutputTest, ThePageChartsTheLastNinetyDaysAndShowsSince) {
  // One computer a day for 100 days up to the summary's day; impacted from
  // the 60th on.
  std::string rows = kHead;
  const std::int64_t last = DayOf(*ParseUtcTime("2026-12-16T09:30:05Z"));
  for (std::int64_t day = last - 99; day <= last; ++day) {
    rows += "PC-" + std::to_string(day - last + 200) + "," + DateOfDay(day) + "T08:00:00Z,1.3.0," +
            (day - last + 99 >= 59 ? "cd-release,true,E,L,x," : "other-release,false,E,L,,") +
            "\r\n";
  }
  console.AddFile(kReport, rows);
  const auto json = Json({"--html", "C:\\Reports\\fleet.html"});
  ASSERT_EQ(json["days"].size(), 100u);
  EXPECT_EQ(json["days"][0]["date"], DateOfDay(last - 99));
  EXPECT_EQ(json["days"][99]["computers"], 100);
  EXPECT_EQ(json["days"][99]["counts"]["cd-release"], 41);
  const std::string html = console.Contents("C:\\Reports\\fleet.html");
  std::size_t bars = 0;
  for (std::size_t at = html.find("<g><title>"); at != std::string::npos;
       at = html.find("<g><title>", at + 1)) {
    ++bars;
  }
  EXPECT_EQ(bars, kDaysOnPage);
  EXPECT_NE(
      html.find("<g><title>" + DateOfDay(last - 89) + ": 11 computers reported, 0 cd-release"),
      std::string::npos);
  EXPECT_EQ(html.find("<g><title>" + DateOfDay(last - 90) + ":"), std::string::npos);
  EXPECT_NE(html.find("<g><title>" + DateOfDay(last) + ": 100 computers reported, 41 cd-release"),
            std::string::npos);
  EXPECT_NE(html.find("The last 90 of 100 days (UTC)"), std::string::npos);
  EXPECT_NE(html.find("<th>First seen impacted</th>"), std::string::npos);
  EXPECT_NE(html.find(std::string("<p class=\"note\">") + kFirstSeenNote + "</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>PC-160</td><td>" + DateOfDay(last - 40) + "T08:00:00Z</td><td>" +
                      DateOfDay(last - 40) + "T08:00:00Z</td>"),
            std::string::npos);
}

TEST_F(SummaryOutputTest, WhereTheCdReleaseEndedAndARecordGoneInEveryForm) {
  // One computer's history a case: where its cd-release rows end, as the
  // JSON, the text, the page and the CSV of computers say it, and whether
  // its record is gone since a row found the product installed.
  const auto row = [](const char* day, const char* answer) {
    return std::string("PC-07,2026-12-") + day + "T08:00:00Z,1.7.0," + answer + ",,E,L,,\r\n";
  };
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> history;  // day, answer
    int status;
    const char* impactedEarlier;  // its JSON, or "[]"
    const char* recordGone;
    const char* text;  // a line of the text, or nullptr
    const char* csvEnd;
    const char* csvStatus;
  };
  const Case cases[] = {
      {"cd-release, then other-release",
       {{"01", "cd-release"}, {"02", "other-release"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"other-release","end":{"time":"2026-12-02T08:00:00Z","answer":"other-release","recordRead":"2026-12-02T08:00:00Z"}}])",
       "[]",
       "  PC-07  2026-12-01T08:00:00Z  2026-12-01T08:00:00Z  other-release  "
       "2026-12-02T08:00:00Z (other-release)\r\n",
       "2026-12-02T08:00:00Z",
       "impacted-earlier"},
      {"cd-release, not performed, then other-release",
       {{"01", "cd-release"}, {"02", "not-performed"}, {"03", "other-release"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"other-release","end":{"time":"2026-12-02T08:00:00Z","answer":"not-performed","recordRead":"2026-12-03T08:00:00Z"}}])",
       "[]",
       "not known from the report: the next row, 2026-12-02T08:00:00Z, was not-performed; the "
       "record was read without it at 2026-12-03T08:00:00Z\r\n",
       "2026-12-03T08:00:00Z",
       "impacted-earlier"},
      {"cd-release, then other-release within its second",
       {{"01", "cd-release"}, {"01", "other-release"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"other-release","end":{"time":"2026-12-01T08:00:00Z","answer":"other-release","recordRead":null}}])",
       "[]",
       "not known from the report: the next row, 2026-12-01T08:00:00Z, was other-release but not "
       "of a later second than the last cd-release row, and no row of a later second read the "
       "record\r\n",
       "",
       "impacted-earlier"},
      {"cd-release, other-release within its second, then other-release",
       {{"01", "cd-release"}, {"01", "other-release"}, {"02", "other-release"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"other-release","end":{"time":"2026-12-01T08:00:00Z","answer":"other-release","recordRead":"2026-12-02T08:00:00Z"}}])",
       "[]",
       "not known from the report: the next row, 2026-12-01T08:00:00Z, was other-release but not "
       "of a later second than the last cd-release row; the record was read without it at "
       "2026-12-02T08:00:00Z\r\n",
       "2026-12-02T08:00:00Z",
       "impacted-earlier"},
      {"cd-release, not performed, then other-release of the same time",
       {{"01", "cd-release"}, {"02", "not-performed"}, {"02", "other-release"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"other-release","end":{"time":"2026-12-02T08:00:00Z","answer":"not-performed","recordRead":"2026-12-02T08:00:00Z"}}])",
       "[]",
       "not known from the report: the next row, 2026-12-02T08:00:00Z, was not-performed; the "
       "record was read without it at 2026-12-02T08:00:00Z\r\n",
       "2026-12-02T08:00:00Z",
       "impacted-earlier"},
      {"cd-release, then no record",
       {{"01", "cd-release"}, {"02", "no-installation-record"}},
       1,
       R"([{"computer":"PC-07","time":"2026-12-01T08:00:00Z","since":"2026-12-01T08:00:00Z","answer":"no-installation-record","end":{"time":"2026-12-02T08:00:00Z","answer":"no-installation-record","recordRead":null}}])",
       R"([{"computer":"PC-07","since":"2026-12-02T08:00:00Z"}])",
       "was no-installation-record, and no row since read the record\r\n",
       "",
       "impacted-earlier"},
      {"other-release, then no record",
       {{"01", "other-release"},
        {"02", "not-performed"},
        {"03", "no-installation-record"},
        {"04", "no-installation-record"}},
       0,
       "[]",
       R"([{"computer":"PC-07","since":"2026-12-03T08:00:00Z"}])",
       "Record gone (computer, first row without the record since it was found):\r\n"
       "  PC-07  2026-12-03T08:00:00Z\r\n",
       "",
       "record-gone"},
      {"a record gone and back",
       {{"01", "other-release"}, {"02", "no-installation-record"}, {"03", "other-release"}},
       0,
       "[]",
       "[]",
       nullptr,
       "",
       "clear"},
      {"gone, back, and gone again",
       {{"01", "other-release"},
        {"02", "no-installation-record"},
        {"03", "other-release"},
        {"04", "no-installation-record"}},
       0,
       "[]",
       R"([{"computer":"PC-07","since":"2026-12-04T08:00:00Z"}])",
       nullptr,
       "",
       "record-gone"},
      {"no record ever", {{"01", "no-installation-record"}}, 0, "[]", "[]", nullptr, "", "clear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console = FakeConsoleServices();
    std::string report = kHead;
    for (const auto& [day, answer] : c.history) report += row(day, answer);
    console.AddFile(kReport, report);
    const auto json = Json({"--html", "C:\\Reports\\fleet.html", "--csv", "C:\\Reports\\pcs.csv"});
    EXPECT_EQ(json["exitCode"], c.status);
    EXPECT_EQ(json["impactedEarlier"].dump(), c.impactedEarlier);
    EXPECT_EQ(json["recordGone"].dump(), c.recordGone);
    const std::string csv = console.Contents("C:\\Reports\\pcs.csv");
    EXPECT_NE(csv.find(std::string(",") + c.csvStatus + ","), std::string::npos) << csv;
    EXPECT_EQ(csv.substr(csv.size() - 2 - std::string(c.csvEnd).size()),
              std::string(c.csvEnd) + "\r\n")
        << csv;
    const std::string page = console.Contents("C:\\Reports\\fleet.html");
    const bool gone = std::string(c.recordGone) != "[]";
    EXPECT_EQ(page.find(kRecordGoneNote) != std::string::npos, gone) << c.name;

    FakeConsoleServices again;
    again.AddFile(kReport, report);
    EXPECT_EQ(RunCli(again, {"--summary", kReport}), c.status);
    const std::string text = again.PipeBytes(win::STD_OUTPUT_HANDLE);
    if (c.text != nullptr) EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(text.find(kRecordGoneNote) != std::string::npos, gone) << text;
    EXPECT_NE(text.find(std::string("  record gone") + std::string(20, ' ') + (gone ? "1" : "0")),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace kestrum::testing::summary_output_test
