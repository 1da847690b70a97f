// The three outputs of the console program, checked with a real JSON parser
// and a strict CSV reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "console/json_string.h"
#include "finding/csv_output.h"
#include "finding/json_output.h"
#include "finding/text_output.h"
#include "tests/csv_reader.h"

namespace kestrum::testing::cli_output_test {
namespace {

using nlohmann::json;

Finding Sample(Answer answer) {
  Finding finding;
  finding.answer = answer;
  finding.version = "1.1.0";
  finding.computer = "PC-07";
  finding.time = "2026-12-16T09:30:05Z";
  finding.enginePath = "C:\\Product\\Engine\\";
  finding.layoutFile = "C:\\Product\\insttype.lyt";
  if (answer == Answer::CdRelease) finding.matchedLine = "walivnl\tCD";
  if (answer == Answer::NotPerformed) finding.error = ErrorInfo{32, "Sharing violation."};
  finding.exitCode = ExitCodeFor(answer);
  return finding;
}

TEST(CliOutputTest, JsonHasEveryKeyInOrderWithItsType) {
  struct Case {
    Answer answer;
    const char* name;
    json impacted;
    int exitCode;
  };
  const Case cases[] = {
      {Answer::CdRelease, "cd-release", true, 1},
      {Answer::OtherRelease, "other-release", false, 0},
      {Answer::NoInstallationRecord, "no-installation-record", false, 0},
      {Answer::NotPerformed, "not-performed", nullptr, 2},
  };
  for (const Case& c : cases) {
    const std::string text = FormatJson(Sample(c.answer));
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    const json object = json::parse(text);
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text);
    std::vector<std::string> order;
    for (const auto& item : ordered.items()) order.push_back(item.key());
    EXPECT_EQ(order, (std::vector<std::string>{"tool", "version", "computer", "time", "answer",
                                               "impacted", "exitCode", "enginePath", "layoutFile",
                                               "matchedLine", "error"}));
    EXPECT_EQ(object["tool"], "kestrum");
    EXPECT_EQ(object["answer"], c.name);
    EXPECT_EQ(object["impacted"], c.impacted);
    EXPECT_EQ(object["exitCode"], c.exitCode);
    EXPECT_EQ(object["enginePath"], "C:\\Product\\Engine\\");
    EXPECT_EQ(object["matchedLine"],
              c.answer == Answer::CdRelease ? json("walivnl\tCD") : json(nullptr));
    if (c.answer == Answer::NotPerformed) {
      EXPECT_EQ(object["error"], json({{"code", 32}, {"message", "Sharing violation."}}));
    } else {
      EXPECT_TRUE(object["error"].is_null());
    }
  }
  Finding none = Sample(Answer::NoInstallationRecord);
  none.enginePath.reset();
  EXPECT_TRUE(json::parse(FormatJson(none))["enginePath"].is_null());
}

// Field texts that a path or a line may hold, each as JSON and as CSV.
TEST(CliOutputTest, AnyTextSurvivesJsonAndCsv) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // after invalid UTF-8 is replaced
  };
  const Case cases[] = {
      {"quotes and commas", "C:\\a \"b\", c", "C:\\a \"b\", c"},
      {"line breaks", "one\r\ntwo\nthree\r", "one\r\ntwo\nthree\r"},
      {"control bytes", std::string("\x01\x1F\x7F\t\0x", 6), std::string("\x01\x1F\x7F\t\0x", 6)},
      {"double-byte text", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\x", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\x"},
      {"invalid sequence", "a\x93\xFA" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"leading and trailing spaces", "  x  ", "  x  "},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::parse(JsonString(c.text)).get<std::string>(), c.expected) << c.name;
    const auto rows = ReadCsv(CsvField(c.text) + "\r\n");
    ASSERT_TRUE(rows.has_value()) << c.name;
    EXPECT_EQ(*rows, std::vector<CsvRow>{{c.expected}}) << c.name;
  }
}

TEST(CliOutputTest, CsvRowHasTheHeadersColumns) {
  const auto header = ReadCsv(std::string(kCsvHeader) + "\r\n");
  ASSERT_TRUE(header.has_value());
  Finding finding = Sample(Answer::CdRelease);
  finding.enginePath = "C:\\Odd, \"name\"\\";
  const auto rows = ReadCsv(FormatCsvRow(finding));
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, (std::vector<CsvRow>{{"PC-07", "2026-12-16T09:30:05Z", "1.1.0", "cd-release",
                                         "true", "C:\\Odd, \"name\"\\", "C:\\Product\\insttype.lyt",
                                         "walivnl\tCD", ""}}));
  EXPECT_EQ((*rows)[0].size(), (*header)[0].size());

  const auto failed = ReadCsv(FormatCsvRow(Sample(Answer::NotPerformed)));
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ((*failed)[0][4], "") << "impacted is unknown";
  EXPECT_EQ((*failed)[0][8], "32: Sharing violation.");
}

TEST(CliOutputTest, TextNamesTheAnswerAndWhatLedToIt) {
  const std::string impacted = FormatText(Sample(Answer::CdRelease));
  EXPECT_EQ(impacted.rfind("IMPACTED: Basic Edition CD1 2008 Release 1 was installed.\r\n", 0), 0u);
  EXPECT_NE(impacted.find("Computer:     PC-07\r\n"), std::string::npos);
  EXPECT_NE(impacted.find("Layout file:  C:\\Product\\insttype.lyt\r\n"), std::string::npos);
  EXPECT_NE(impacted.find("Matched line: walivnl\tCD\r\n"), std::string::npos);

  const std::string failed = FormatText(Sample(Answer::NotPerformed));
  EXPECT_EQ(failed.rfind("The test could not be performed", 0), 0u);
  EXPECT_NE(failed.find("Error:        32: Sharing violation.\r\n"), std::string::npos);
  EXPECT_EQ(failed.find("Matched line"), std::string::npos);
  EXPECT_EQ(FormatText(Sample(Answer::OtherRelease)).rfind("Not impacted: ", 0), 0u);
  EXPECT_EQ(FormatText(Sample(Answer::NoInstallationRecord)).rfind("Not impacted: no ", 0), 0u);
}

}  // namespace
}  // namespace kestrum::testing::cli_output_test
