// Windows file names as text: joined, compared and matched as the system
// does, without regard to the case of ASCII letters.
#pragma once

#include <string>
#include <string_view>

#include "console/computer_names.h"

namespace kestrum {

/// Whether `path` ends in '\' or '/'.
bool EndsWithSeparator(std::string_view path);
/// `folder` and `name` with one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);
/// Where the last part of `path` begins, after its last '\', '/' or drive's ':'.
std::size_t LastPartStart(std::string_view path);
/// Ordinal order, ASCII letters without regard to case: the order files are read in.
bool NameBefore(std::string_view a, std::string_view b);
/// NameBefore for ordered containers: names equal to Windows are one key.
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const { return NameBefore(a, b); }
};
/// Whether `name` matches `pattern`, whose '*' stands for any run of
/// characters and '?' for any one (ASCII letters folded).
bool MatchesPattern(std::string_view name, std::string_view pattern);
/// Whether `part` has a '*' or a '?'.
bool IsPattern(std::string_view part);

}  // namespace kestrum
