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

// Prose as one line, so that a fact is found however the text is wrapped.
std::string Flowing(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text from the first FROM to the next UNTIL after it.
std::string Between(const std::string& text, const std::string& from, const std::string& until) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(until, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
  EXPECT_NE(readme.find("    Usage: kestrum-cli [--json] [--report PATH] [--agent-line]\r\n"),
            std::string::npos);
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
                          "cdReleaseNotCounted",
                          "days",
                          "exitCode",
                          "since",
                          "--csv",
                          "--html",
                          "--expect"}) {
    EXPECT_NE(summary.find(std::string(" ") + key), std::string::npos) << key;
  }
  for (const char* text : {"[{file, line, reason}]", "[{path, reason}]",
                           "\"row of another computer\"", "[{path, accounts, error}]",
                           "made by\r\nCORP\\PC-12$, not by PC-07; its rows were not counted"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text;
  }
  EXPECT_NE(summary.find("    " + std::string(kComputerCsvHeader) + "\r\n"), std::string::npos);
  // The computers whose cd-release rows were not counted come right after rights.
  const std::string keys = Between(summary, "With --json the keys are", "exitCode");
  const std::size_t rights = keys.find("\r\n    rights ");
  const std::size_t notCounted = keys.find("\r\n    cdReleaseNotCounted ");
  ASSERT_NE(rights, std::string::npos);
  ASSERT_NE(notCounted, std::string::npos);
  EXPECT_LT(rights, notCounted);
  EXPECT_LT(notCounted, keys.find("\r\n    days "));
  EXPECT_NE(keys.find("[{computer, since, time, file, reason}]"), std::string::npos) << keys;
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
  EXPECT_EQ(switches, 2);
  EXPECT_EQ(readme.find("impacted since"), std::string::npos);
  EXPECT_EQ(readme.find("equ 1 echo"), std::string::npos) << "a hidden script's echo";
  EXPECT_NE(readme.find("earlier than\r\nits first cd-release row"), std::string::npos);
  EXPECT_NE(readme.find("kestrum.exe is for people, never for scripts, tasks or SYSTEM"),
            std::string::npos);
}

// The scripts are files in the zips (the package test checks that README.txt
// names each one the zips hold); README.txt says when to use each and keeps
// only what an administrator must decide.
TEST(ReadmeTextTest, NamesEveryScriptAndHoldsNoCopyOfOne) {
  const std::string readme = ReadmeText("9.8.7");
  const std::string table = Between(readme, "The scripts in this package", "A computer start-up");
  for (const char* script :
       {"kestrum-cd-check.cmd", "kestrum-end-incident.cmd", "kestrum-setup-reports.ps1",
        "kestrum-strict-files.ps1", "kestrum-new-period.ps1", "kestrum-set-aside.ps1",
        "kestrum-intune-detect.ps1", "kestrum-configmgr.ps1", "kestrum-fileserver.psm1"}) {
    EXPECT_NE(table.find("\r\n    " + std::string(script) + " "), std::string::npos) << script;
  }
  // No script's text to copy, which nothing would run as written.
  for (const char* line :
       {"    @echo off", "    set \"RUN=", "eventcreate /l", "    mkdir D:\\", "    type nul >",
        "    move D:\\", "    icacls D:\\", "    foreach ($c in Get-ADComputer"}) {
    EXPECT_EQ(readme.find(line), std::string::npos) << line;
  }
  // The program that runs as SYSTEM everywhere comes from where only
  // administrators write, over a path that proves its server, and is
  // checked against the hash that the package wrote.
  const std::string startup = Flowing(Between(readme, "A computer start-up script", "Set REPORT"));
  for (const char* fact : {"SYSVOL", "SHA-256", "hardened UNC paths", "RequireIntegrity=1",
                           "runs only the kestrum-cli.exe beside it"}) {
    EXPECT_NE(startup.find(fact), std::string::npos) << fact;
  }
  EXPECT_EQ(readme.find("\\\\server\\tools\\kestrum-cli.exe"), std::string::npos);
  // Groups by SID, never by a name that only one language has.
  EXPECT_EQ(readme.find("Domain Computers:("), std::string::npos);
  EXPECT_EQ(readme.find("/grant:\"CORP\\"), std::string::npos);
}

// What an agent keeps of a device: the one line, its fields in their order,
// and the history folder the scripts keep it in, for SYSTEM and
// Administrators alone.
TEST(ReadmeTextTest, TheAgentLineAndItsHistoryFolder) {
  const std::string readme = ReadmeText("9.8.7");
  const std::string agents = Between(readme, "The Remediation:", "A remote shell");
  ASSERT_FALSE(agents.empty());
  const std::string fields = Between(agents, "    kestrum-agent-line,1,", "end\r\n");
  std::size_t at = 0;
  for (const char* field : {"COMPUTER", "TIME", "VERSION", "ANSWER", "EXIT", "RUNS", "FIRST_CD",
                            "LAST_CD", "END_TIME", "END_ANSWER", "RECORD_READ", "GONE_SINCE",
                            "LAYOUT_FILE", "MATCHED_LINE", "ERROR", "HISTORY"}) {
    const std::size_t found = fields.find(std::string(field) + ",", at);
    EXPECT_NE(found, std::string::npos) << field << " in its place: " << fields;
    if (found != std::string::npos) at = found + 1;
  }
  const std::string flowing = Flowing(agents);
  for (const char* fact :
       {"\"Run this script using the logged-on credentials: No\" (it runs as SYSTEM)",
        "\"Run script in 64-bit PowerShell: Yes\", a daily schedule",
        "--report C:\\ProgramData\\Kestrum\\history\\ --agent-line",
        "only the last line of its output, at most 2,048 characters", "cut at 4 KB",
        "for SYSTEM and Administrators alone (protected, no inherited entries, owner "
        "Administrators)",
        "is a link, or could be changed", "set $Print to 'value'"}) {
    EXPECT_NE(flowing.find(fact), std::string::npos) << fact;
  }
  EXPECT_EQ(agents.find("$Report"), std::string::npos) << "the scripts write no shared report";
}

TEST(ReadmeTextTest, EachComputerMayOnlyReadAndAppendToTheFileItMakes) {
  const std::string readme = ReadmeText("9.8.7");
  const std::string wayA =
      Between(readme, "(a) Each computer makes its own file", "(b) The strict way");
  ASSERT_FALSE(wayA.empty());
  // Without OWNER RIGHTS, each computer, as its file's owner, could grant
  // itself anything on it.
  EXPECT_NE(wayA.find("*S-1-3-4:(OI)(IO)(RD,AD,RA,S)\r\n"), std::string::npos) << wayA;
  const std::string flowing = Flowing(wayA);
  EXPECT_NE(flowing.find("OWNER RIGHTS entry (S-1-3-4) is required"), std::string::npos) << wayA;
  EXPECT_NE(flowing.find("\"NAME (owner)\""), std::string::npos) << wayA;
  EXPECT_NE(flowing.find("access list of its own"), std::string::npos) << wayA;
}

TEST(ReadmeTextTest, AnAdministratorOfTheFileServerSpeaksForAnyComputer) {
  const std::string who = Flowing(
      Between(ReadmeText("9.8.7"), "Who made each file", "It lists the computers impacted now"));
  ASSERT_FALSE(who.empty());
  EXPECT_NE(who.find("administrators can speak for any computer"), std::string::npos) << who;
  EXPECT_NE(who.find("keep computer accounts out"), std::string::npos) << who;
  // A refused file's cd-release rows are listed apart, and it comes to count
  // only once kestrum-set-aside.ps1 proves its maker: an administrator who
  // took ownership of it would erase who made it, and dir /q names no
  // deleted account.
  EXPECT_NE(who.find("listed apart"), std::string::npos) << who;
  EXPECT_NE(who.find("Never take ownership of a refused file"), std::string::npos) << who;
  EXPECT_NE(who.find("judges the refused file again"), std::string::npos) << who;
  EXPECT_EQ(ReadmeText("9.8.7").find("/setowner *S-1-5-32-544"), std::string::npos);
  EXPECT_NE(who.find("\"NAME (owner)\""), std::string::npos) << who;
}

// What the scripts cannot do themselves, README.txt says where it happens.
TEST(ReadmeTextTest, SaysWhatToDoWhereTheScriptsCannot) {
  const std::string readme = ReadmeText("9.8.7");
  struct Case {
    const char* from;
    const char* until;
    const char* fact;
  };
  const char* const period = "A new report. kestrum-new-period.ps1";
  const char* const afterPeriod = "The summary of the incident";
  const Case cases[] = {
      // Only what -Layout makes anew is archived: the other stays in use.
      {period, afterPeriod, "whichever -Layout names"},
      {period, afterPeriod, "needs a run for each layout"},
      // Windows moves no file held open, however long a script waits.
      {period, afterPeriod, "(Get-SmbOpenFile, on the file server)"},
      {period, afterPeriod, "Close-SmbOpenFile -FileId ID -Force"},
      // A refused file never bears a computer's own name.
      {period, afterPeriod, "refused folder as PC-07.refused.csv"},
      {"For either, run kestrum-set-aside.ps1", "Computers off for weeks",
       "D:\\Archive\\refused as PC-07.refused.csv"},
      // A computer knows a group it was added to only with new tickets.
      {"Decide which computers may write", "A report that does not exist yet",
       "gets exit status 3 (event 3) until then"},
      {"Decide which computers may write", "A report that does not exist yet",
       "klist -li 0x3e7 purge, run as administrator on that computer"},
      // A retired computer's account deleted: only Deleted Objects prove it.
      {"Closing out.", "When the incident is over", "as a domain administrator"},
      {"Closing out.", "When the incident is over", "with -Rejoined"},
      // Windows records an event of its own when start-up scripts run long.
      {"Set REPORT at the script's top", "A computer that needs attention",
       "ends them with no kestrum event"},
  };
  for (const Case& step : cases) {
    const std::string text = Flowing(Between(readme, step.from, step.until));
    EXPECT_NE(text.find(step.fact), std::string::npos) << step.fact << " in: " << text;
  }
  EXPECT_EQ(readme.find("refused\\PC-07.csv"), std::string::npos);
}

// In a step, the command line that begins with COMMAND, and where.
std::size_t CommandLine(const std::string& step, const std::string& command) {
  return step.find("\r\n    " + command);
}

TEST(ReadmeTextTest, HistoryIsMovedAsideNeverEmptiedOrDeleted) {
  const std::string readme = ReadmeText("9.8.7");
  const std::string period =
      Flowing(Between(readme, "A new report. kestrum-new-period.ps1", "A computer renamed"));
  ASSERT_FALSE(period.empty());
  EXPECT_LT(period.find("moves"), period.find("only then makes the new")) << period;
  EXPECT_NE(period.find("nothing is emptied or overwritten"), std::string::npos) << period;
  // A folder's summary reads only the files directly in it: each part of
  // the archived period is named, the shared report by its own name.
  for (const char* path : {"\\\\server\\archive\\2026-12\\cd-check.csv",
                           "\\\\server\\archive\\2026-12\\computers\\"}) {
    EXPECT_NE(period.find(path), std::string::npos) << path;
  }
  EXPECT_EQ(readme.find("--summary \\\\server\\archive\\2026-11\\ "), std::string::npos);

  const std::string aside =
      Flowing(Between(readme, "For either, run kestrum-set-aside.ps1", "Computers off for weeks"));
  ASSERT_FALSE(aside.empty());
  EXPECT_NE(aside.find("never deletes it"), std::string::npos) << aside;
  EXPECT_NE(aside.find("another computer made it, or its maker cannot be proven) goes to"),
            std::string::npos)
      << aside;
  EXPECT_NE(aside.find("impacted earlier"), std::string::npos) << aside;
  EXPECT_EQ(readme.find("delete its file"), std::string::npos);
  EXPECT_EQ(readme.find("can no longer vouch"), std::string::npos);
}

TEST(ReadmeTextTest, ProseFitsInSeventyEightColumns) {
  const std::string readme = ReadmeText("9.8.7");
  std::size_t number = 1;
  for (std::size_t at = 0; at < readme.size(); ++number) {
    const std::size_t end = readme.find("\r\n", at);
    const std::string line = readme.substr(at, end - at);
    // Indented lines are commands and tables, which run as written.
    if (!line.empty() && line[0] != ' ') {
      EXPECT_LE(line.size(), 78u) << "line " << number << ": " << line;
    }
    if (end == std::string::npos) break;
    at = end + 2;
  }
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
