#include "package/readme_text.h"

#include "app/report.h"
#include "check/cd_release_check.h"
#include "cli/options.h"
#include "finding/csv_output.h"
#include "summary/fleet_csv.h"

namespace kestrum {

namespace {

struct BoxAnswer {
  int result;
  const char* meaning;
};

// In the order a user is most likely to need them. Each box text comes from
// the program's own outcome table, so the two cannot drift apart.
constexpr BoxAnswer kAnswers[] = {
    {CdReleaseInstalled,
     "Your state modules were installed from the CD release whose calculations\n"
     "were not up to date. Follow the steps in the Alert to find out which of\n"
     "the State returns that you have already filed need to be reviewed."},
    {CdReleaseNotInstalled,
     "The installation record was read, and none of your state modules came\n"
     "from that CD release: nothing needs to be done. But if this year's program\n"
     "was ever fully uninstalled from the Start menu, the record may not show how\n"
     "the modules were first installed: then follow the steps in the Alert to\n"
     "review your filed returns."},
    {LayoutUnavailable,
     "No installation record of Varnelle Basic Edition 2008 was found on this\n"
     "computer, for example because the product is not installed here. If you\n"
     "prepared your returns on another computer, run this test on that one."},
    {LayoutUnreadable,
     "The installation record exists, but it stayed in use or could not be\n"
     "read, so nothing was decided. Close Varnelle Basic Edition 2008 and any\n"
     "program that may be using its files (a backup or a virus scan, say), then\n"
     "run the test again."},
};

std::string Indented(const char* text) {
  std::string out = "    ";
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p == '\n' && p[1] != '\n' && p[1] != '\r' && p[1] != '\0') out += "    ";
  }
  return out;
}

std::string WithWindowsLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The console program's section: its usage text and report header are the
// program's own, so they cannot drift apart from what it prints and writes.
std::string ConsoleSection() {
  std::string text =
      "kestrum-cli.exe, beside it, is the same test for scripts and management\n"
      "tools. It shows no window: it prints its answer, can append it to a report\n"
      "that many computers share, and ends with an exit status that tells the\n"
      "answer. Like kestrum.exe it changes nothing on the computer; with --report\n"
      "it writes to that one file only.\n\n";
  text += Indented(kUsage) + "\n";
  text +=
      "Exit status (these will not change):\n\n"
      "    0  not impacted: another release was installed, or no installation\n"
      "       record was found\n"
      "    1  impacted: the CD release was installed\n"
      "    2  the test could not be performed (the record exists but could not\n"
      "       be read); run it again later\n"
      "    3  the answer was found and printed, but the report could not be\n"
      "       written (a test not performed stays 2)\n"
      "    4  usage error: an unknown option or a missing value\n\n"
      "With --json the answer is one JSON object on one line, in UTF-8, with\n"
      "these keys in this order (they will not change):\n\n"
      "    tool         \"kestrum\"\n"
      "    version      the program's version\n"
      "    computer     the computer's name\n"
      "    time         when the test ran, in UTC: 2026-12-16T09:30:05Z\n"
      "    answer       \"cd-release\", \"other-release\", \"no-installation-record\"\n"
      "                 or \"not-performed\"\n"
      "    impacted     true, false, or null when the test was not performed\n"
      "    exitCode     the exit status\n"
      "    enginePath   the product's engine folder in the registry, or null\n"
      "    layoutFile   the installation record that was examined, or null\n"
      "    matchedLine  the first line of it found in the CD release's list, or null\n"
      "    error        when the test was not performed, the Windows error:\n"
      "                 {\"code\": 32, \"message\": \"...\"}; else null\n\n"
      "With --report PATH one row is appended to the CSV file PATH (RFC 4180),\n"
      "which the first computer creates with a UTF-8 byte-order mark and this\n"
      "header line:\n\n";
  text += "    " + std::string(kCsvHeader) + "\n\n";
  text +=
      "The values are the JSON's: impacted is true or false, a field is empty\n"
      "where the JSON has null, and error is \"CODE: message\". A value that\n"
      "begins with =, +, -, @, a tab, a carriage return or ' is written with one '\n"
      "before it, so that Excel shows it as text and never runs it as a formula;\n"
      "--summary reads the value without that '. Computers may write\n"
      "to one report at the same moment: each waits for the others, up to a\n"
      "minute. A file that is not empty and does not begin with that header is\n"
      "never written (exit status 3), nor is a folder created.\n\n"
      "A start-up script that collects the answers of all computers on a share:\n\n"
      "    \\\\server\\tools\\kestrum-cli.exe --report \\\\server\\reports\\cd-check.csv >nul\n"
      "    if %errorlevel% equ 1 echo This computer is impacted: see the Alert.\n\n"
      "PowerShell, reading the JSON (UTF-8, so that any folder name reads right):\n\n"
      "    [Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
      "    $result = .\\kestrum-cli.exe --json | ConvertFrom-Json\n"
      "    switch ($LASTEXITCODE) {\n"
      "      0 { \"Not impacted ($($result.answer))\" }\n"
      "      1 { \"Impacted: $($result.matchedLine) in $($result.layoutFile)\" }\n"
      "      2 { \"Not performed: $($result.error.message)\" }\n"
      "    }\n";
  return text;
}

// The summary of a shared report, for the administrator of a fleet.
std::string SummarySection() {
  return
      "Summary of a shared report\n"
      "--------------------------\n\n"
      "kestrum-cli.exe --summary REPORT reads a report written with --report and\n"
      "tells the state of the whole fleet. It checks nothing on the computer where\n"
      "it runs and never writes the report. Each computer counts by its last row in\n"
      "the file: rows are appended in the order they happen, so no computer's clock\n"
      "is trusted. Names are compared without regard to case, and a dotted name by\n"
      "its first label: pc-07.corp.example is PC-07.\n\n"
      "It lists the computers impacted now; those impacted earlier (a cd-release\n"
      "row, then a later row with another answer, after a reinstallation say: the\n"
      "returns filed while they were impacted still need review); those whose test\n"
      "could not be performed; and the rows that could not be read (torn by a\n"
      "crash, edited by hand), by line number, the header being line 1, the first\n"
      "20 of them. Computers may go on appending meanwhile: the summary waits for\n"
      "a computer that is writing its row, and they for it, up to a minute.\n\n"
      "    --expect LIST  the computers that should have reported, one name a line:\n"
      "                   UTF-8 (with or without byte-order mark), UTF-16 with\n"
      "                   byte-order mark (what Windows PowerShell's > writes) or\n"
      "                   the ANSI code page; blank lines, spaces around a name and\n"
      "                   repeated names are ignored. The summary then also lists\n"
      "                   the computers that never reported (missing) and those\n"
      "                   that reported but are not in the list (unexpected).\n"
      "    --json         the summary as one JSON object on one line\n"
      "    --html FILE    also the summary as one web page to mail or print: no\n"
      "                   script, nothing loaded from elsewhere. It is written\n"
      "                   beside FILE and moved over it in one step, so nobody\n"
      "                   opens half a page; a FILE that is not such a page (the\n"
      "                   report, say) is never replaced. Beside the counts it\n"
      "                   charts the fleet day by day, the last 90 days: a bar a\n"
      "                   day in the answers' colours, the number impacted on it,\n"
      "                   and the day's numbers when the pointer rests on it.\n"
      "    --csv FILE     also one line per computer, to sort and filter in Excel:\n"
      "                   written as the page is, and never over a file that is\n"
      "                   not such a CSV of this program, the report, the list or\n"
      "                   the page. --html and --csv may be given together.\n\n"
      "The CSV is in the report's form (UTF-8 with byte-order mark, the same\n"
      "quoting and the same ' before a cell that would be a formula), sorted by\n"
      "computer, with this header:\n\n"
      "    " + std::string(kComputerCsvHeader) + "\n\n"
      "    status            impacted (latest answer cd-release), impacted-earlier,\n"
      "                      not-performed, clear (other-release or\n"
      "                      no-installation-record), or missing (listed with\n"
      "                      --expect and never reported: its other cells empty)\n"
      "    answer, time, layout_file, matched_line, error   of its latest row\n"
      "    runs              its rows that could be read\n"
      "    first_cd_release, last_cd_release   the times of its first and last\n"
      "                      cd-release rows; empty if none\n"
      "    expected          yes or no with --expect; empty without\n\n"
      "The returns to review are those filed from a computer while it was\n"
      "impacted: from its first cd-release row (\"impacted since\") until it was\n"
      "reinstalled.\n\n"
      "Exit status with --summary (these will not change):\n\n"
      "    0  every computer answered (every listed one, with --expect) and none\n"
      "       is impacted\n"
      "    1  a computer is impacted now, or was earlier\n"
      "    2  none is impacted, but a computer's test could not be performed, a\n"
      "       listed computer never reported, a row could not be read, or no\n"
      "       computer has reported yet: nothing can be cleared for those\n"
      "    3  the summary could not be made: the report or the list is missing or\n"
      "       unreadable, the report is not one of this program's, it stayed in\n"
      "       use for a minute, or the page could not be written (the summary is\n"
      "       then still printed)\n"
      "    4  usage error, such as --summary with --report\n\n"
      "With --json the keys are, in this order:\n\n"
      "    tool, version    \"kestrum\" and the program's version\n"
      "    time             when the summary was made, in UTC\n"
      "    report           the report's path as given\n"
      "    rows             rows read, unreadable ones included\n"
      "    unreadableRows   rows that could not be read\n"
      "    computers        computers that reported\n"
      "    counts           computers by latest answer: {\"cd-release\": N,\n"
      "                     \"other-release\": N, \"no-installation-record\": N,\n"
      "                     \"not-performed\": N}\n"
      "    impacted         [{computer, time, since, layoutFile, matchedLine}]:\n"
      "                     since is the time of its first cd-release row\n"
      "    impactedEarlier  [{computer, time, since, answer}]: the times of the\n"
      "                     last and the first cd-release row, and the latest\n"
      "                     answer\n"
      "    notPerformed     [{computer, time, error}]\n"
      "    missing          names, or null without --expect\n"
      "    unexpected       names, or null without --expect\n"
      "    unreadable       [{line, reason}], at most 20\n"
      "    days             the fleet day by day, every UTC day from the first to\n"
      "                     the last that a row counts on, days without rows\n"
      "                     included: [{date: \"2026-12-16\", computers: N,\n"
      "                     counts: {the four answers}}], computers being those\n"
      "                     that had reported by the end of that day, each by the\n"
      "                     answer of its last row counted by then\n"
      "    exitCode         the exit status\n\n"
      "The lists are sorted by computer name. A row counts on the day of its\n"
      "time, unless that time is not one this program writes, is earlier than\n"
      "its computer's previous row's, is before 2008 or is more than a day after\n"
      "the summary: then its computer's clock is wrong, and the row counts on the\n"
      "day of that computer's previous row (its first row: on the report's first\n"
      "day). A wrong clock cannot rewrite a computer's past. The text ends with\n"
      "the last 14 days: computers reported, impacted and not performed.\n\n"
      "PowerShell, with the list of computers from Active Directory:\n\n"
      "    Get-ADComputer -Filter * -SearchBase \"OU=PCs,DC=corp,DC=example\" |\n"
      "      ForEach-Object Name > computers.txt\n"
      "    .\\kestrum-cli.exe --summary \\\\server\\reports\\cd-check.csv `\n"
      "      --expect computers.txt --html \\\\server\\reports\\cd-check.html\n"
      "    switch ($LASTEXITCODE) {\n"
      "      0 { \"No computer is impacted.\" }\n"
      "      1 { \"Computers are impacted: see cd-check.html.\" }\n"
      "      2 { \"Not complete: see cd-check.html.\" }\n"
      "      default { \"No summary: exit status $LASTEXITCODE.\" }\n"
      "    }\n\n"
      "Large fleets. A summary reads a report of a million rows (10,000\n"
      "computers that answered 100 times) in well under a second, in memory that\n"
      "grows with the number of computers, not of rows. Appending is the narrow\n"
      "part: rows are written one at a time, and a computer waits for the others\n"
      "for up to a minute before it gives up (exit status 3). In our measurement\n"
      "(Wine on 2 cores, where starting a program costs more than on Windows), 50\n"
      "computers starting at one moment were all written within about 2 seconds,\n"
      "some 24 rows a second: one report serves about a thousand computers that\n"
      "start within the same minute, with room to spare. Beyond that, give each\n"
      "site or group of computers a report of its own and summarise each, or let\n"
      "a management agent run kestrum-cli.exe --json on each computer and collect\n"
      "its standard output, with no shared file.\n";
}

// The fleet from a management agent or a start-up script, and the rights on
// the report's folder.
std::string FleetSection() {
  return
      "Running it across the fleet\n"
      "---------------------------\n\n"
      "Microsoft Intune, as the detection script of a Remediation (Windows\n"
      "PowerShell 5.1, run as the computer). Intune keeps only the last line of\n"
      "output, at most 2,048 characters, so the script prints one short line\n"
      "last, and exits 1 to flag the device when it is impacted or the test could\n"
      "not be performed:\n\n"
      "    $cli = '\\\\server\\tools\\kestrum-cli.exe'\n"
      "    try { [Console]::OutputEncoding = [Text.Encoding]::UTF8 } catch { }\n"
      "    $json = & $cli --json\n"
      "    $status = $LASTEXITCODE\n"
      "    try { $r = $json | ConvertFrom-Json } catch { $r = $null }\n"
      "    if ($r) { $line = \"$($r.answer) $($r.matchedLine)$($r.error.message)\" }\n"
      "    else { $line = \"no answer: exit status $status\" }\n"
      "    Write-Output $line.Substring(0, [Math]::Min($line.Length, 200))\n"
      "    # 0 not impacted; 1 impacted, 2 not performed, or no answer: flagged\n"
      "    if ($status -eq 0) { exit 0 } else { exit 1 }\n\n"
      "Add --report \\\\server\\reports\\cd-check.csv to collect the answers in a\n"
      "shared report as well; exit status 3 (answered, but the report could not be\n"
      "written) then flags the device too. Any other management\n"
      "agent (Configuration Manager, a remote shell, an RMM tool) can run\n"
      "kestrum-cli.exe --json the same way: the exit status is the answer, and\n"
      "the one JSON line on standard output says why.\n\n"
      "Rights on the report's folder. A computer start-up script or an agent\n"
      "runs as the computer, so the computers' group (Domain Computers) writes the\n"
      "report: on the folder give it \"Create files / write data\", \"Create\n"
      "folders / append data\", read, and write of attributes and extended\n"
      "attributes, but not Modify or Full control: it never deletes a file. Users\n"
      "need no right to write there at all; give read to those who may see the\n"
      "report. Whoever runs --summary with --html or --csv replaces those files,\n"
      "and needs the right to delete them.\n";
}

}  // namespace

std::string ReadmeText(const std::string& version) {
  std::string text;
  text += std::string(kReportCaption) + ", version " + version + "\n\n";
  text +=
      "This program tells whether the state modules of Varnelle Basic Edition 2008\n"
      "on this computer were installed from the CD release \"Basic Edition CD1\n"
      "2008 Release 1\", whose calculations were not up to date. Its answer tells\n"
      "you whether tax returns that you have already filed need to be reviewed.\n\n"
      "Run kestrum.exe on the computer where Varnelle Basic Edition 2008 is\n"
      "installed. It needs no installation and no administrator rights. It only\n"
      "reads the product's installation record and changes nothing on the\n"
      "computer: it writes no file and no registry setting.\n\n"
      "The answer usually comes at once. While the product's files are in use it\n"
      "waits for them, for up to about a minute, before it answers.\n\n";
  text += "The four answers\n----------------\n\n";
  int number = 1;
  for (const BoxAnswer& answer : kAnswers) {
    const Report report = ReportFor(answer.result);
    text += std::to_string(number++) + ". The box says:\n\n";
    text += Indented(report.text) + "\n\n";
    text += std::string(answer.meaning) + "\n\n";
  }
  text +=
      "For administrators\n------------------\n\n"
      "kestrum.exe takes no arguments and shows its answer in a message box; it\n"
      "ends when the box is closed. Its exit status is 0 when the test was\n"
      "performed, and 1 when it could not be performed (answer 4).\n\n";
  text += ConsoleSection();
  text += "\n" + SummarySection();
  text += "\n" + FleetSection();
  return WithWindowsLineEnds(text);
}

}  // namespace kestrum
