// The fleet summary in words, for a person at a console: the verdict, the
// counts, then the lists. Lines end in CRLF.
#pragma once

#include <string>

#include "summary/fleet.h"

namespace kestrum {

/// The text shows the fleet on this many last days.
inline constexpr std::size_t kDaysInText = 14;

/// Under the impacted computers: what their first cd-release row proves, so
/// that nobody takes it for the start of the returns to review.
inline constexpr char kFirstSeenNote[] =
    "First seen impacted is the time of a computer's first row that found the CD release: it "
    "was installed there before that, by an unknown time. Follow the steps in the Alert to find "
    "the returns to review.";

/// Under the computers whose record is gone: why the Alert decides for them.
inline constexpr char kRecordGoneNote[] =
    "Their installation record is gone (the product removed, or the computer installed anew), so "
    "it can no longer show how the state modules were first installed: follow the steps in the "
    "Alert for them.";

/// Where a computer's cd-release rows end, in words: "2026-12-12T08:00:00Z
/// (other-release)", or that the report does not show it, and why.
std::string CdReleaseEndText(const CdReleaseEnd& end);

/// Once, where a shared report was read.
inline constexpr char kSharedReportNote[] =
    "In a shared report any computer can append a row in another computer's name, and the last "
    "row counts. A folder of computers' own reports (--report FOLDER\\) keeps each computer's "
    "rows in a file only it may write.";

/// What a report's rights let others do: "Everyone, CORP\Domain Computers
/// may overwrite, delete or take it over.", or why they could not be read.
std::string RightsText(const RightsWarning& file);

/// What to make of cd-release rows in a file whose rows were not counted.
inline constexpr char kNotCountedNote[] =
    "Treat these computers as impacted earlier until the file's maker is checked: their rows "
    "were not counted, but may be their real history (a computer renamed or rejoined, an "
    "archive whose accounts are gone). If an administrator made the file, or checked who "
    "did, give it an administrator as its owner and summarise again.";

/// One sentence: impacted, not complete, or not impacted, with the numbers.
std::string SummaryVerdict(const FleetSummary& summary);

std::string FormatSummaryText(const FleetSummary& summary);

/// "1 computer", "3 computers".
std::string CountOf(std::size_t count, const char* noun);

/// The report files read and those that could not be, in a few words
/// ("3 reports read, 1 file could not be read").
std::string FilesRead(const FleetSummary& summary);
/// Whether rows came, or could have come, from more than one file: then
/// each unreadable row names its file.
bool ManyFiles(const FleetSummary& summary);
/// An unreadable row's place: "line 5", or with many files "FILE, line 5".
std::string RowPlace(const FleetSummary& summary, const UnreadableRow& row);

}  // namespace kestrum
