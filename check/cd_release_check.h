#pragma once

#include <cstdint>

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

/// Reads the start of the product's layout file and tells whether it names
/// a module of the CD release. The file is closed when this returns.
CdCheckResult RunCdReleaseCheck();

}  // namespace kestrum
