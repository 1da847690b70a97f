// Times as the report writes them (2026-12-16T09:30:05Z, always UTC) and the
// calendar days they fall on, counted from 1970-01-01.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

/// Seconds since 1970-01-01T00:00:00Z of a time in exactly the report's form
/// and a real date and time of day; nothing for anything else.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

/// ParseUtcTime for a report's rows, which come mostly day by day: the last
/// date is remembered, so that a row of the same day reads its time of day only.
class UtcTimeReader {
 public:
  std::optional<std::int64_t> Parse(std::string_view text);

 private:
  char date_[10] = {};
  std::int64_t dayStart_ = 0;
};

/// 2008-01-01T00:00:00Z: no check of a 2008 product ran before it, so an
/// earlier time comes from a wrong clock.
inline constexpr std::int64_t kEarliestTrustedTime = 1199145600;

/// The day a moment falls on, and the first second of a day.
std::int64_t DayOf(std::int64_t seconds);
inline constexpr std::int64_t kSecondsPerDay = 86400;

/// "YYYY-MM-DD" of a day.
std::string DateOfDay(std::int64_t day);

}  // namespace kestrum
