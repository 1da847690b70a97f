#include "package/readme_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/report.h"
#include "check/cd_release_check.h"
#include "finding/csv_output.h"
#include "summary/fleet_csv.h"

namespace kestrum::testing::readme_text_test {
namespace {

// A box text as README.txt shows it: indented, with Windows line ends.
std::string AsInReadme(const std::string& text) {
  std::string out = "    ";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    out += "\r\n";
    if (i + 1 < text.size() && text[i + 1] != '\n') out += "    ";
  }
  return out + "\r\n";
}

TEST(ReadmeTextTest, ShowsEveryAnswerExactlyAsTheBoxDoes) {
  const std::string readme = ReadmeText("9.8.7");
  for (int result :
       {CdReleaseInstalled, CdReleaseNotInstalled, LayoutUnavailable, LayoutUnreadable}) {
    EXPECT_NE(readme.find(AsInReadme(ReportFor(result).text)), std::string::npos) << result;
  }
}

TEST(ReadmeTextTest, DocumentsTheConsoleProgramsInterface) {
  const std::string readme = ReadmeText("9.8.7");
  EXPECT_NE(readme.find("    " + std::string(kCsvHeader) + "\r\n"), std::string::npos);
  EXPECT_NE(readme.find("    Usage: kestrum-cli [--json] [--report PATH]\r\n"), std::string::npos);
  for (const char* answer :
       {"cd-release", "other-release", "no-installation-record", "not-performed"}) {
    EXPECT_NE(readme.find(std::string("\"") + answer + "\""), std::string::npos) << answer;
  }
  // Every key of the summary's JSON is named where the summary is documented.
  const std::string summary = readme.substr(readme.find("Summary of reports"));
  for (const char* key : {"tool",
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
                          "end",
                          "recordRead",
                          "missing",
                          "unexpected",
                          "unreadable",
                          "unreadableFiles",
                          "rights",
                          "days",
                          "exitCode",
                          "since",
                          "--csv",
                          "--html",
                          "--expect"}) {
    EXPECT_NE(summary.find(std::string(" ") + key), std::string::npos) << key;
  }
  for (const char* text :
       {"[{file, line, reason}]", "[{path, reason}]", "\"row of another computer\"",
        "[{path, accounts, error}]", "made by\r\nCORP\\PC-12$, not by PC-07; its rows were not counted"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text;
  }
  EXPECT_NE(summary.find("    " + std::string(kComputerCsvHeader) + "\r\n"), std::string::npos);
  EXPECT_NE(readme.find("Running it across the fleet"), std::string::npos);
  EXPECT_EQ(readme.find(" \r\n"), std::string::npos) << "no line ends in a space";
}

TEST(ReadmeTextTest, ScriptsHandleEveryExitStatusAndNoSentenceDatesTheReturnsFromTheFirstRow) {
  const std::string readme = ReadmeText("9.8.7");
  // Every PowerShell switch on an exit status has a branch for 3 (answered,
  // nothing written) and one for whatever else comes, no answer included.
  int switches = 0;
  for (std::size_t at = readme.find("switch ($"); at != std::string::npos;
       at = readme.find("switch ($", at + 1)) {
    const std::string block = readme.substr(at, readme.find("\r\n    }\r\n", at) - at);
    EXPECT_NE(block.find("      3 { "), std::string::npos) << block;
    EXPECT_NE(block.find("      default { "), std::string::npos) << block;
    ++switches;
  }
  EXPECT_EQ(switches, 3);
  EXPECT_EQ(readme.find("impacted since"), std::string::npos);
  EXPECT_EQ(readme.find("equ 1 echo"), std::string::npos) << "a hidden script's echo";
  EXPECT_NE(readme.find("earlier than\r\nits first cd-release row"), std::string::npos);
  EXPECT_NE(readme.find("kestrum.exe is for people, never for scripts, tasks or SYSTEM"),
            std::string::npos);
}

TEST(ReadmeTextTest, TheStartupScriptRunsAndWritesNothingWhereOthersMayWrite) {
  const std::string readme = ReadmeText("9.8.7");
  const std::size_t from = readme.find("kestrum-cd-check.cmd:\r\n");
  ASSERT_NE(from, std::string::npos);
  const std::string script = readme.substr(from, readme.find("\r\n\r\n", from + 30) - from);
  // SYSTEM's %TEMP% is open to every user; %ProgramFiles% is not.
  EXPECT_EQ(script.find("%TEMP%"), std::string::npos) << script;
  EXPECT_EQ(script.find("%TMP%"), std::string::npos) << script;
  for (const char* line : {"set \"DIR=%ProgramFiles%\\Kestrum\"", "set \"RUN=%DIR%\\",
                           "set \"OUT=%DIR%\\", "set \"ERR=%DIR%\\",
                           "if errorlevel 1 goto nocopy", "if not exist \"%RUN%\" goto nocopy"}) {
    EXPECT_NE(script.find(line), std::string::npos) << line;
  }
  // The copy is checked before anything runs it.
  EXPECT_LT(script.find("goto nocopy"), script.find("\"%RUN%\" --json"));
  // Broad groups never get write on the tools' share.
  EXPECT_EQ(readme.find("tools=D:\\Tools /grant:Everyone"), std::string::npos);
}

TEST(ReadmeTextTest, HasTheVersionAndOnlyWindowsLineEnds) {
  const std::string readme = ReadmeText("9.8.7");
  EXPECT_EQ(readme.rfind(std::string(kReportCaption) + ", version 9.8.7\r\n", 0), 0u);
  for (size_t i = 0; i < readme.size(); ++i) {
    if (readme[i] == '\n') {
      ASSERT_TRUE(i > 0 && readme[i - 1] == '\r') << "bare LF at " << i;
    }
    if (readme[i] == '\r') {
      ASSERT_TRUE(i + 1 < readme.size() && readme[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  EXPECT_EQ(readme.substr(readme.size() - 2), "\r\n");
}

}  // namespace
}  // namespace kestrum::testing::readme_text_test
