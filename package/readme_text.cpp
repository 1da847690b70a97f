/*
 * Builds the whole readme as one string, from a version number and wording that the program itself
 * uses. ReadmeText walks a table pairing outcome codes with advice, asks ReportFor for the box
 * text of each code, then adds the console, summary and fleet sections, each made by its own
 * helper. The caption, the usage text and the CSV headers are taken from constants declared
 * elsewhere, while the remaining prose is typed by hand. Pieces are joined with their own line
 * ends, and one last pass makes these Windows line ends. The sections refer to one another, so
 * their order matters.
 */
#include "package/readme_text.h"

#include "app/report.h"
#include "check/cd_release_check.h"
#include "cli/options.h"
#include "finding/csv_output.h"
#include "summary/fleet_csv.h"

namespace kestrum {

namespace {

// One numbered entry of the readme's list of answers. It holds only the outcome code and the
// advice; the box text is looked up from the code when the readme is built, so a changed box text
// needs no change here, though the advice may then need rereading beside it.
struct BoxAnswer {
  // Handed as it is to ReportFor, so it must be an outcome code which that function knows. Two
  // entries with the same code would print the same box text twice under different numbers.
  int result;
  // Printed at the left margin under the box text. It must not be null, since a std::string is
  // built from it, and its lines are wrapped by hand. It carries no line end of its own after the
  // last line: ReadmeText adds two, and a third would leave a second empty line before the next
  // answer.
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

// Sets a block of text off by four spaces, copying it character by character and adding the spaces
// after a line feed only when the next line has something on it. For example \"a\\nb\\n\\nc\\n\"
// becomes \"    a\\n    b\\n\\n    c\\n\". The first line gets its spaces unconditionally, so an
// empty text gives four spaces and nothing else. The text must be non-null and end with a zero
// character.
std::string Indented(const char* text) {
  std::string out = "    ";
  for (const char* p = text; *p; ++p) {
    out += *p;
    // Looking one character ahead stays inside the text, because *p is not the terminator here and
    // p[1] is at worst the terminator itself. The tests for \\n and \\r keep empty lines free of
    // trailing spaces whether the text uses \\n or \\r\\n, and the test for the terminator keeps a
    // final line end from being followed by four stray spaces, which would indent whatever the
    // caller appends next.
    if (*p == '\n' && p[1] != '\n' && p[1] != '\r' && p[1] != '\0') out += "    ";
  }
  return out;
}

// Gives every line feed a carriage return before it, unless it already has one. Mixed input
// therefore comes out uniform: \"a\\nb\\r\\n\" becomes \"a\\r\\nb\\r\\n\", and a second pass would
// change nothing. A carriage return that stands alone is copied as it is.
std::string WithWindowsLineEnds(const std::string& text) {
  std::string out;
  // Leaves room for one added character in every 32, which is enough when lines average at least
  // 32 characters with their line end: 3,200 characters reserve 3,300, room for 100 line ends. It
  // is only an estimate to spare reallocations; a text with shorter lines still comes out right,
  // since the string grows as needed.
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test for i == 0 must come first, as it keeps text[i - 1] from reading before the start
    // when the text begins with a line feed. The look back is at the input and not at the output,
    // so in \"\\n\\n\" the second line feed sees the first one before it and gets its own carriage
    // return.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The console program's section: its usage text and report header are the
// program's own, so they cannot drift apart from what it prints and writes.
std::string ConsoleSection() {
  // Continues the section for administrators that ReadmeText has opened, so it has no heading.
  // Apart from the usage text and the CSV header, what follows is literal: nothing here ties the
  // exit statuses, the JSON keys and their order, or the waiting times to the code that produces
  // them. A change to any of these has to be made by hand here, and also in the batch and
  // PowerShell examples that act on the same statuses and keys.
  std::string text =
      "kestrum-cli.exe, beside it, is the same test for scripts and management\n"
      "tools. It shows no window: it prints its answer, can append it to a report\n"
      "that many computers share, and ends with an exit status that tells the\n"
      "answer. Like kestrum.exe it changes nothing on the computer; with --report\n"
      "it writes to that one file only.\n\n";
  // Indented adds no line end, so the empty line before the exit status table appears only if
  // kUsage ends with a line end of its own: \"x\\n\" gives \"    x\\n\", and the \\n added here
  // then makes the empty line.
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
  // The conversion guarantees a std::string operand for +. The header is indented by hand as a
  // single line, so a line break inside it would lose the indent. In the start-up script further
  // down, each failed look for the share adds one to tries, and the sixtieth gives up after 59
  // pings of about 5 seconds, some 295 seconds, hence the 5 minutes promised. The script saves
  // errorlevel right after the run because later commands change it, and sets its fallback texts
  // first because set /p leaves a variable alone when the file is empty.
  text += "    " + std::string(kCsvHeader) + "\n\n";
  text +=
      "The values are the JSON's: impacted is true or false, a field is empty\n"
      "where the JSON has null, and error is \"CODE: message\". A value that\n"
      "begins with =, +, -, @, a tab, a carriage return or ' is written with one '\n"
      "before it, so that Excel shows it as text and never runs it as a formula;\n"
      "--summary reads the value without that '. Computers may write\n"
      "to one report at the same moment: each waits for the others, up to a\n"
      "minute. A file that is not empty and does not begin with that header is\n"
      "never written (exit status 3), nor is a folder created. The program asks\n"
      "only to read the report and append to it, never to overwrite it, so a\n"
      "report whose rights let computers append and nothing more (see \"Rights\n"
      "on the report\" below) works. If a row is cut short while it is written\n"
      "(the share goes away, say), what reached the report stays there: the next\n"
      "computer starts its row on a line of its own, and --summary counts the\n"
      "torn line as unreadable.\n\n"
      "A computer start-up script (Group Policy: Computer Configuration >\n"
      "Policies > Windows Settings > Scripts > Startup). It runs hidden, as the\n"
      "computer, often before the network is ready, so it waits for the share\n"
      "for up to 5 minutes. It runs a copy of the program from the computer's\n"
      "temporary folder, so that the one on the share can be replaced at any\n"
      "time and a network that drops cannot stop it halfway, and it writes the\n"
      "answer to the report. A computer that needs attention (exit status 1, 2,\n"
      "3 or no answer) is recorded in the Application event log, source\n"
      "kestrum, event ID 1, 2 or 3 (the exit status), 4 when the share was never\n"
      "reached, 9 for anything else. Save it as kestrum-cd-check.cmd:\n\n"
      "    @echo off\n"
      "    setlocal\n"
      "    set \"CLI=\\\\server\\tools\\kestrum-cli.exe\"\n"
      "    set \"REPORT=\\\\server\\reports\\cd-check.csv\"\n"
      "    set \"RUN=%TEMP%\\kestrum-cd-check.exe\"\n"
      "    set \"OUT=%TEMP%\\kestrum-cd-check.out\"\n"
      "    set \"ERR=%TEMP%\\kestrum-cd-check.err\"\n"
      "    set tries=0\n"
      "    :wait\n"
      "    if exist \"%CLI%\" goto run\n"
      "    set /a tries+=1\n"
      "    if %tries% geq 60 goto unreachable\n"
      "    rem About 5 seconds; timeout.exe refuses to run without a console.\n"
      "    ping -n 6 127.0.0.1 >nul\n"
      "    goto wait\n"
      "    :unreachable\n"
      "    eventcreate /l application /so kestrum /t warning /id 4 /d \"CD check not run: %CLI% "
      "was not reachable.\" >nul\n"
      "    exit /b 4\n"
      "    :run\n"
      "    copy /y \"%CLI%\" \"%RUN%\" >nul\n"
      "    \"%RUN%\" --json --report \"%REPORT%\" >\"%OUT%\" 2>\"%ERR%\"\n"
      "    set status=%errorlevel%\n"
      "    if %status% equ 0 goto done\n"
      "    set \"answer=no answer\"\n"
      "    set \"reason=(no message)\"\n"
      "    set /p answer=<\"%OUT%\"\n"
      "    set /p reason=<\"%ERR%\"\n"
      "    rem Quotes in the answer would end the event's text early.\n"
      "    set \"answer=%answer:\"='%\"\n"
      "    set \"reason=%reason:\"='%\"\n"
      "    set id=9\n"
      "    if %status% geq 1 if %status% leq 3 set id=%status%\n"
      "    set type=warning\n"
      "    if %status% equ 1 set type=error\n"
      "    eventcreate /l application /so kestrum /t %type% /id %id% /d \"CD check, exit status "
      "%status%: %answer% %reason%\" >nul\n"
      "    :done\n"
      "    del \"%RUN%\" \"%OUT%\" \"%ERR%\" 2>nul\n"
      "    exit /b %status%\n\n"
      "Exit status 3 means that the answer was found but the row was not written:\n"
      "the event then holds the answer, and the program's message why. The script\n"
      "has no for loop, so no % in it needs doubling: copy it into the file as it\n"
      "is, and change only the two paths at its top.\n\n"
      "PowerShell, reading the JSON (UTF-8, so that any folder name reads right):\n\n"
      "    [Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
      "    $result = .\\kestrum-cli.exe --json | ConvertFrom-Json\n"
      "    switch ($LASTEXITCODE) {\n"
      "      0 { \"Not impacted ($($result.answer))\" }\n"
      "      1 { \"Impacted: $($result.matchedLine) in $($result.layoutFile)\" }\n"
      "      2 { \"Not performed: $($result.error.message)\" }\n"
      "      3 { \"Answer $($result.answer), but the report was not written\" }\n"
      "      default { \"No answer: exit status $LASTEXITCODE\" }\n"
      "    }\n";
  // Ends with a single line end, after the closing brace of the PowerShell example; the empty line
  // before the next heading is left to ReadmeText.
  return text;
}

// The summary of a shared report, for the administrator of a fleet.
std::string SummarySection() {
  // Adjacent literals are joined before + applies, so this is one long literal, the header and a
  // second long literal. Several facts are stated more than once and must change together: the
  // limit of 20 unreadable rows stands in the prose and in the JSON keys, and the exit statuses in
  // their table and in the PowerShell switch, where 4 falls to the default. The advice on large
  // fleets rests on its own figures: 24 rows a second make 1,440 a minute, which leaves room above
  // the thousand computers it names.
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
      "Which returns to review. The returns to review are those filed from a\n"
      "computer since the CD release was installed there. That is earlier than\n"
      "its first cd-release row, by a time that the report cannot tell: the\n"
      "check saw the CD release only when it first ran. Follow the steps in the\n"
      "Alert to determine those returns. \"First seen impacted\" (since in the\n"
      "JSON, first_cd_release in the CSV) proves only that the CD release was\n"
      "installed by then. For a computer impacted earlier, the first row after\n"
      "its last cd-release row shows when it stopped: by then it had been\n"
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
      "                     since is the time of its first cd-release row (first\n"
      "                     seen impacted; installed before that)\n"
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
      "PowerShell, with the list of computers from Active Directory (this needs\n"
      "the Active Directory module of the Remote Server Administration Tools).\n"
      "Disabled computers, and those that have not signed in for 60 days, are\n"
      "left out: they would stay \"missing\" for ever. The page and the CSV go to a\n"
      "folder that computers cannot write:\n\n"
      "    Import-Module ActiveDirectory\n"
      "    $stale = (Get-Date).AddDays(-60)\n"
      "    Get-ADComputer -Filter 'Enabled -eq $true' -Properties LastLogonDate `\n"
      "      -SearchBase \"OU=PCs,DC=corp,DC=example\" |\n"
      "      Where-Object { $_.LastLogonDate -gt $stale } |\n"
      "      ForEach-Object Name > computers.txt\n"
      "    .\\kestrum-cli.exe --summary \\\\server\\reports\\cd-check.csv `\n"
      "      --expect computers.txt --html \\\\server\\admin\\cd-check.html\n"
      "    switch ($LASTEXITCODE) {\n"
      "      0 { \"No computer is impacted.\" }\n"
      "      1 { \"Computers are impacted: see cd-check.html.\" }\n"
      "      2 { \"Not complete: see cd-check.html.\" }\n"
      "      3 { \"No summary, or the page was not written: see the message above.\" }\n"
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
      "its standard output, with no shared file.\n\n"
      "Never put the report in a replicated folder (DFS Replication between\n"
      "sites, say): when two sites change the same file, replication keeps one\n"
      "whole copy of it and the other site's rows are lost. Give each site a\n"
      "report on its own server instead.\n";
}

// The fleet from a management agent or a start-up script, and the rights on
// the report's folder.
std::string FleetSection() {
  // A single literal with no value filled in, so names such as kestrum-cli.exe and cd-check.csv
  // are kept in step with the other sections by hand. The Intune example turns the console
  // program's statuses into two: 0 stays 0, while 3 and everything else become 1, which flags the
  // device. It reads answer, matchedLine and error.message, the keys listed in ConsoleSection. The
  // file rights granted further down, read and append but not overwrite, match what ConsoleSection
  // says the program asks for when it opens the report.
  return
      "Running it across the fleet\n"
      "---------------------------\n\n"
      "Microsoft Intune, as the detection script of a Remediation (Windows\n"
      "PowerShell 5.1, run as the computer). Deploy kestrum-cli.exe to each\n"
      "device with the device (as a Win32 app, say, to C:\\Program Files\\Kestrum)\n"
      "and run it from there: the computer's account cannot reach a share from a\n"
      "device joined only to Entra ID or away from the office, and every such\n"
      "device would be flagged with no answer. In the script's settings choose\n"
      "\"Run script in 64-bit PowerShell: Yes\" (a 32-bit PowerShell would look in\n"
      "C:\\Program Files (x86)) and \"Run this script using the logged-on\n"
      "credentials: No\". Intune keeps only the last line of output, at most\n"
      "2,048 characters, so the script prints one short line last, and exits 1\n"
      "to flag the device when it is impacted, the test could not be performed,\n"
      "or no answer came:\n\n"
      "    $cli = Join-Path $env:ProgramFiles 'Kestrum\\kestrum-cli.exe'\n"
      "    try { [Console]::OutputEncoding = [Text.Encoding]::UTF8 } catch { }\n"
      "    $json = & $cli --json\n"
      "    $status = $LASTEXITCODE\n"
      "    try { $r = $json | ConvertFrom-Json } catch { $r = $null }\n"
      "    if ($r) { $line = \"$($r.answer) $($r.matchedLine)$($r.error.message)\" }\n"
      "    else { $line = \"no answer: exit status $status\" }\n"
      "    Write-Output $line.Substring(0, [Math]::Min($line.Length, 200))\n"
      "    switch ($status) {\n"
      "      0 { exit 0 }    # not impacted\n"
      "      3 { exit 1 }    # answered, but the report was not written\n"
      "      default { exit 1 }    # 1 impacted, 2 not performed, or no answer\n"
      "    }\n\n"
      "Add --report \\\\server\\reports\\cd-check.csv to collect the answers in a\n"
      "shared report as well, for the devices that reach it; exit status 3\n"
      "(answered, but the report could not be written) then flags the device\n"
      "too. Any other management agent (Configuration Manager, a remote shell,\n"
      "an RMM tool) can run kestrum-cli.exe --json the same way: the exit status\n"
      "is the answer, and the one JSON line on standard output says why.\n\n"
      "kestrum.exe is for people, never for scripts, tasks or SYSTEM: it shows a\n"
      "box and waits until someone closes it, which nobody does in a script or\n"
      "for SYSTEM, and its exit status 1 means that the test could not be\n"
      "performed, where kestrum-cli.exe's 1 means impacted. Scripts, tasks and\n"
      "agents run kestrum-cli.exe.\n\n"
      "Rights on the report. A start-up script or an agent runs as the computer,\n"
      "so the computers' group (Domain Computers) writes the report. Give it the\n"
      "right to read the report and append to it, and nothing else: then no\n"
      "computer can overwrite, cut short or delete the rows of another, and none\n"
      "can plant a file beside the report. Step by step, on the file server, in\n"
      "a command prompt run as administrator (CORP is your domain; on a server in\n"
      "another language the group may have another name):\n\n"
      "    mkdir D:\\Reports\n"
      "    rem Only Administrators and SYSTEM (by SID: any language) on the folder.\n"
      "    icacls D:\\Reports /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F\n"
      "    rem The report, made once (empty: the first computer writes its header).\n"
      "    type nul > D:\\Reports\\cd-check.csv\n"
      "    rem Computers: read, append, read attributes, synchronize; on this file only.\n"
      "    icacls D:\\Reports\\cd-check.csv /grant \"CORP\\Domain Computers:(RD,AD,RA,S)\"\n"
      "    rem The share passes writes on; the file's own rights decide.\n"
      "    net share reports=D:\\Reports /grant:\"CORP\\Domain Computers\",CHANGE /grant:Administrators,FULL\n\n"
      "A share made with the usual dialog gives Everyone only Read: every write\n"
      "then fails with exit status 3. Give Domain Computers Change on the share,\n"
      "as above; what they may do is set by the file's rights. The computers\n"
      "need no right on the folder itself. Give read on the folder to those who\n"
      "may see the report:\n\n"
      "    icacls D:\\Reports /grant \"CORP\\CD Check Readers:(OI)(CI)RX\"\n\n"
      "A report that does not exist yet is made by the first computer only if\n"
      "computers may create files in the folder: make it yourself as above.\n\n"
      "Write the summary's page and CSV (--html, --csv) to a folder that\n"
      "computers cannot write, such as your own or \\\\server\\admin: a page that a\n"
      "computer could replace is a page that anyone could plant, and it would be\n"
      "mailed around as ours. Whoever runs --summary with --html or --csv\n"
      "replaces those files, and needs the right to delete them there.\n";
}

}  // namespace

// Returns the complete text and writes nothing itself. The version goes into the title line
// exactly as given, without a check, so an empty one leaves the title ending in \"version \".
// Until the return, line ends are whatever each piece brought along.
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
  // The word \"four\" is fixed text while the loop below follows the table, so an entry added to
  // or removed from kAnswers needs this heading changed too. The underline is typed to the
  // heading's 16 characters.
  text += "The four answers\n----------------\n\n";
  // Numbers follow the order of the table, starting at 1. The administrators' paragraph below
  // relies on this when it calls the test that could not be performed \"answer 4\":
  // LayoutUnreadable has to stay fourth, or that reference must change with it.
  int number = 1;
  for (const BoxAnswer& answer : kAnswers) {
    // Kept in a named variable for the whole pass of the loop, so that its text is read while the
    // report still exists.
    const Report report = ReportFor(answer.result);
    text += std::to_string(number++) + ". The box says:\n\n";
    // The indent marks these lines as the words of the box, as against the advice below them at
    // the left margin. The two line ends close the last line and leave one empty line; a box text
    // that ended with its own line end would leave two.
    text += Indented(report.text) + "\n\n";
    text += std::string(answer.meaning) + "\n\n";
  }
  // These are the statuses of kestrum.exe alone. Its 1 means that the test could not be performed,
  // while the console program's 1 means impacted; FleetSection repeats the difference, so both
  // places change together.
  text +=
      "For administrators\n------------------\n\n"
      "kestrum.exe takes no arguments and shows its answer in a message box; it\n"
      "ends when the box is closed. Its exit status is 0 when the test was\n"
      "performed, and 1 when it could not be performed (answer 4).\n\n";
  // Needs no line end before it, because the paragraph above already closes with an empty line. It
  // must follow that paragraph directly: its opening words \"beside it\" refer to kestrum.exe,
  // named there.
  text += ConsoleSection();
  // Comes after the console section because it builds on it: it speaks of \"the same quoting\" and
  // of the ' before a formula, both explained there with --report.
  text += "\n" + SummarySection();
  // Stays after the console section, which sends the reader to \"Rights on the report\" below, a
  // passage that stands in this one.
  text += "\n" + FleetSection();
  // Converting once, at the very end, lets the sections and the texts taken from elsewhere use
  // either kind of line end. Whoever saves the result on Windows has to write it in binary mode:
  // text mode would expand each \\n again and turn \\r\\n into \\r\\r\\n.
  return WithWindowsLineEnds(text);
}

}  // namespace kestrum
