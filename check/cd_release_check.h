#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/win_types.h"

namespace kestrum {

/// What the check found.
enum CdCheckResult : int {
  /// Nothing exists under the layout path.
  LayoutUnavailable = 0,
  /// A line of the layout file, normalised, occurs in the CD release's list.
  CdReleaseInstalled = 1,
  /// The layout file was read and none of its lines occurs in the list.
  CdReleaseNotInstalled = 2,
  /// The layout file exists but could not be opened in time, or not read.
  LayoutUnreadable = 3,
};

/// Appended as it is to the engine path: with a trailing backslash there,
/// the file sits in the engine folder's parent.
inline constexpr char kLayoutFileName[] = "..\\insttype.lyt";
inline constexpr win::UINT kLayoutReadLimit = 4096;
inline constexpr char kLineDelimiters[] = "\n";
inline constexpr win::UINT kLayoutOpenFlags = 0;  // read, no sharing, no creation
inline constexpr std::uint16_t kLayoutOpenRetries = 60;
inline constexpr std::uint16_t kLayoutOpenRetryWaitSeconds = 1;

/// A check's result with what led to it, for callers that report more than
/// the answer.
struct CdCheckDetails {
  CdCheckResult result = LayoutUnavailable;
  /// As stored in the registry; empty when it could not be read.
  CString enginePath;
  /// The engine path with the layout file's name appended, as examined.
  CString layoutPath;
  /// The first normalised line found in the list, for CdReleaseInstalled.
  CString matchedLine;
  /// For LayoutUnreadable: the Windows error of the last open or of the read.
  long osError = 0;
};

/// Reads the start of the product's layout file and tells whether it names
/// a module of the CD release. The file is closed when this returns.
CdCheckResult RunCdReleaseCheck();

/// The same check, with its details.
CdCheckDetails InspectCdRelease();

}  // namespace kestrum
