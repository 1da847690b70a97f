/*
 * Locates the layout file through the engine path, reads its opening bytes and looks for the first
 * line that occurs in the CD release's list. The details record is filled in as the steps go, so
 * an early return still carries the paths and any error code known by then. Operating system
 * services must be installed before either function is called.
 */
#include "check/cd_release_check.h"

#include "check/cd_module_list.h"
#include "check/engine_path.h"
#include "check/open_file_with_retry.h"
#include "check/split_string.h"
#include "platform/cfile.h"
#include "platform/cstring_array.h"
#include "platform/os_services.h"

namespace kestrum {

namespace {
// A line as the list would hold it: without carriage returns anywhere and
// without white space at either end.
CString Normalised(const CString& line) {
  CString copy = line;
  // Tabs inside the line survive, as the list has one in each entry: "walivnl\tCD\r" becomes
  // "walivnl\tCD".
  copy.Remove('\r');
  copy.TrimRight();
  copy.TrimLeft();
  return copy;
}
}  // namespace

CdCheckResult RunCdReleaseCheck() { return InspectCdRelease().result; }

CdCheckDetails InspectCdRelease() {
  CdCheckDetails details;
  const CString listText(kCdModuleList);
  details.enginePath = GetEnginePath();
  details.layoutPath = details.enginePath + kLayoutFileName;
  const CString& layoutPath = details.layoutPath;

  // The result is still LayoutUnavailable here, which keeps a missing file apart from an
  // unreadable one.
  if (Os().Access(layoutPath, 0) != 0) return details;

  CFile file;
  CFileException failure;
  if (!OpenFileWithRetry(layoutPath, file, kLayoutOpenFlags, kLayoutOpenRetries,
                         kLayoutOpenRetryWaitSeconds, &failure)) {
    details.result = LayoutUnreadable;
    details.osError = failure.m_lOsError;
    return details;
  }

  char buffer[kLayoutReadLimit];
  win::UINT bytesRead = 0;
  try {
    bytesRead = file.Read(buffer, sizeof buffer);
  } catch (const CFileException& error) {
    details.result = LayoutUnreadable;
    details.osError = error.m_lOsError;
    return details;
  }
  // The text ends at its first NUL: what follows is not examined.
  const CString text(buffer, bytesRead);
  CStringArray lines;
  SplitString(text, lines, kLineDelimiters);

  for (int index = 0; index < lines.GetSize(); ++index) {
    const CString line = Normalised(lines[index]);
    // This is a substring search, so a line need not be a whole entry: "CD" alone is found at
    // index 8. Blank lines are skipped first because empty text counts as found in any string.
    if (!line.IsEmpty() && listText.Find(line) >= 0) {
      details.result = CdReleaseInstalled;
      details.matchedLine = line;
      return details;
    }
  }
  details.result = CdReleaseNotInstalled;
  return details;
}

}  // namespace kestrum
