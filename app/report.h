// What the user is told for each result of the check.
#pragma once

#include "platform/win_types.h"

namespace kestrum {

inline constexpr char kReportCaption[] = "Varnelle Basic CD version check";

inline constexpr char kInstalledText[] =
    "Test performed successfully!\n\n"
    "Basic Edition CD1 2008 Release 1 was installed.\n"
    "Please follow the steps in the Alert in order to\n"
    "determine which of your State returns, that have\n"
    "already been filed, are problematic.";

#define KESTRUM_NOT_INSTALLED_SHORT_TEXT                     \
  "Test performed successfully!\n\n"                         \
  "Basic Edition CD1 2008 Release 1 was not installed.\n"    \
  "You are not impacted at all by the calculations which\n"  \
  "were not up-to-date.  You do not need to perform any\n"   \
  "additional steps."

inline constexpr char kNotInstalledShortText[] = KESTRUM_NOT_INSTALLED_SHORT_TEXT;

inline constexpr char kNotInstalledText[] =
    KESTRUM_NOT_INSTALLED_SHORT_TEXT
    "\n\n"
    "If you have ever performed a full uninstall of this\n"
    "year's program by going to the Start Programs menu, we\n"
    "recommend that you follow the steps in the \"Alert\" to\n"
    "review your filed returns.";

#undef KESTRUM_NOT_INSTALLED_SHORT_TEXT

inline constexpr char kUnreadableText[] =
    "The test could not be performed.\n\n"
    "The installation record of Varnelle Basic Edition 2008 on this\n"
    "computer exists but could not be read. Please close Varnelle\n"
    "Basic Edition 2008 and any program that may be using its files,\n"
    "then run this test again.";

struct Report {
  const char* text;
  win::UINT style;
  int exitCode;
};

/// The text, the message-box style and the exit status for a check result.
/// A value the check never returns is reported like a missing layout file.
Report ReportFor(int checkResult);

}  // namespace kestrum
