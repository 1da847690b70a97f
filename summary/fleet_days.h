// The fleet day by day: each computer's answer at the end of every day, kept
// as the changes of answers, a computer's changes of one day in one file as
// one record, so that memory grows with computers and days, not with rows.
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

  /// A computer that has no record yet.
  static constexpr std::size_t kNoRecord = SIZE_MAX;

  /// A computer's row counts on `day` (or kFirstDay); `first` when it is the
  /// computer's first row, else `previous` is the answer it had. `last` is
  /// the computer's last record as this returned it before (kNoRecord at
  /// first); returns the one its change is in now, for its next row.
  std::size_t Count(std::int64_t day, bool first, Answer previous, Answer answer, std::size_t last);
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
  /// The rows that follow are a new file's. The records made before it are
  /// never changed again, so that going back to the mark this returns takes
  /// back exactly the file's rows.
  Mark BeginFile();
  void GoBackTo(const Mark& mark);

 private:
  struct Change {
    std::int64_t day;
    signed char from;  // -1: the computer's first row
    signed char to;
  };
  std::vector<Change> changes_;
  // The first record of the file being read: from it on, a change may update
  // a record.
  std::size_t fileBegin_ = 0;
  std::int64_t firstDay_ = INT64_MAX;
  std::int64_t lastDay_ = INT64_MIN;
};

}  // namespace kestrum
