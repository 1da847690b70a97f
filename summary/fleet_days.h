// The fleet day by day: each computer's answer at the end of every day, kept
// as the changes of answers only, so that memory grows with computers and
// with how often their answers change, not with rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/answer.h"

namespace kestrum {

struct DayCount {
  /// YYYY-MM-DD, in UTC.
  std::string date;
  /// Computers that had reported by the end of the day.
  std::size_t computers = 0;
  /// Those computers by the answer of their last row counted by then,
  /// indexed by Answer.
  std::array<std::size_t, 4> counts{};
};

class FleetDays {
 public:
  /// A row counts on the report's first day: its computer's first, without
  /// a time that can be trusted.
  static constexpr std::int64_t kFirstDay = INT64_MIN;

  /// A computer's row counts on `day` (or kFirstDay); `first` when it is the
  /// computer's first row, else `previous` is the answer it had.
  void Count(std::int64_t day, bool first, Answer previous, Answer answer);
  /// Every day from the first to the last on which a row counts, gaps
  /// included; none when no row had a time that can be trusted.
  std::vector<DayCount> Days() const;

  /// What has been counted so far, to go back to (a file that was not read
  /// to its end counts none of its rows).
  struct Mark {
    std::size_t changes;
    std::int64_t firstDay, lastDay;
  };
  Mark Now() const { return {changes_.size(), firstDay_, lastDay_}; }
  void GoBackTo(const Mark& mark);

 private:
  struct Change {
    std::int64_t day;
    signed char from;  // -1: the computer's first row
    signed char to;
  };
  std::vector<Change> changes_;
  std::int64_t firstDay_ = INT64_MAX;
  std::int64_t lastDay_ = INT64_MIN;
};

}  // namespace kestrum
