// The fleet summary as one self-contained HTML5 page to mail or print: no
// script and nothing loaded from elsewhere; inline CSS, an inline SVG chart
// of computers by answer with the numbers beside the colours, the counts, a
// chart of the fleet day by day, then the lists as tables. Every text from the report or the list is
// escaped.
#pragma once

#include <string>
#include <string_view>

#include "summary/fleet.h"

namespace kestrum {

/// How every page this program writes begins; a file that does not begin
/// so is not ours to replace.
inline constexpr char kPageStart[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"generator\" content=\"kestrum-cli fleet summary\">\n";

/// The page's day chart shows at most this many last days.
inline constexpr std::size_t kDaysOnPage = 90;

/// `text` for an HTML text or attribute: UTF-8 throughout, with & < > " '
/// and control characters other than tab and line breaks replaced.
std::string HtmlText(std::string_view text);

std::string FormatSummaryPage(const FleetSummary& summary);

}  // namespace kestrum
