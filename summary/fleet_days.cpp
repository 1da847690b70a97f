#include "summary/fleet_days.h"

#include <algorithm>

#include "summary/utc_day.h"

namespace kestrum {

std::size_t FleetDays::Count(std::int64_t day, bool first, Answer previous, Answer answer,
                             std::size_t last) {
  if (day != kFirstDay) {
    firstDay_ = std::min(firstDay_, day);
    lastDay_ = std::max(lastDay_, day);
  }
  if (!first && previous == answer) return last;
  // Another change of the same day: only where the day ends counts. A record
  // of an earlier file stays as it is, for GoBackTo to be a truncation.
  if (!first && last != kNoRecord && last >= fileBegin_ && changes_[last].day == day) {
    changes_[last].to = static_cast<signed char>(answer);
    return last;
  }
  changes_.push_back({day, static_cast<signed char>(first ? -1 : static_cast<int>(previous)),
                      static_cast<signed char>(answer)});
  return changes_.size() - 1;
}

FleetDays::Mark FleetDays::BeginFile() {
  fileBegin_ = changes_.size();
  return Now();
}

void FleetDays::GoBackTo(const Mark& mark) {
  changes_.resize(mark.changes);
  fileBegin_ = std::min(fileBegin_, mark.changes);
  firstDay_ = mark.firstDay;
  lastDay_ = mark.lastDay;
}

std::vector<DayCount> FleetDays::Days() const {
  std::vector<DayCount> days;
  if (firstDay_ > lastDay_) return days;
  // Each day's changes as differences, added up from the first day on: a
  // computer's changes come in file order on days that never go back. A
  // record whose changes of the day came back to where they began (from
  // equals to) adds nothing.
  struct Delta {
    std::int64_t computers = 0;
    std::array<std::int64_t, 4> counts{};
  };
  std::vector<Delta> deltas(static_cast<std::size_t>(lastDay_ - firstDay_) + 1);
  for (const Change& change : changes_) {
    Delta& delta = deltas[static_cast<std::size_t>(
        (change.day == kFirstDay ? firstDay_ : change.day) - firstDay_)];
    if (change.from < 0) {
      ++delta.computers;
    } else {
      --delta.counts[static_cast<std::size_t>(change.from)];
    }
    ++delta.counts[static_cast<std::size_t>(change.to)];
  }
  days.reserve(deltas.size());
  Delta total;
  for (std::size_t i = 0; i < deltas.size(); ++i) {
    total.computers += deltas[i].computers;
    DayCount day;
    day.date = DateOfDay(firstDay_ + static_cast<std::int64_t>(i));
    day.computers = static_cast<std::size_t>(total.computers);
    for (std::size_t a = 0; a < total.counts.size(); ++a) {
      total.counts[a] += deltas[i].counts[a];
      day.counts[a] = static_cast<std::size_t>(total.counts[a]);
    }
    days.push_back(std::move(day));
  }
  return days;
}

}  // namespace kestrum
