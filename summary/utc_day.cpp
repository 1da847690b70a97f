#include "summary/utc_day.h"

#include <cstring>

#include "console/system_text.h"

namespace kestrum {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back: the well-known era arithmetic, exact for every year of four digits.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool IsLeap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The number in `text` at [at, at + digits), all of them digits; or -1.
int Digits(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The seconds into its day of a time of exactly the report's length, from
// its 'T' on ("THH:MM:SSZ"); -1 for anything else.
int SecondsOfDay(std::string_view text) {
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z' || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return -1;
  }
  return hour * 3600 + minute * 60 + second;
}

}  // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int seconds = SecondsOfDay(text);
  if (year < 0 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<int>(
                DaysInMonth(static_cast<unsigned>(year), static_cast<unsigned>(month))) ||
      seconds < 0) {
    return std::nullopt;
  }
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             kSecondsPerDay +
         seconds;
}

std::optional<std::int64_t> UtcTimeReader::Parse(std::string_view text) {
  if (text.size() == 20 && date_[0] != 0 && std::memcmp(text.data(), date_, 10) == 0) {
    const int seconds = SecondsOfDay(text);
    if (seconds < 0) return std::nullopt;
    return dayStart_ + seconds;
  }
  const std::optional<std::int64_t> time = ParseUtcTime(text);
  if (time) {
    text.copy(date_, 10);
    dayStart_ = DayOf(*time) * kSecondsPerDay;
  }
  return time;
}

std::int64_t DayOf(std::int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay
                      : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

std::string DateOfDay(std::int64_t day) {
  day += 719468;
  const std::int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(day - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned dayOfMonth = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  std::string text = "0000-00-00";
  PutDigits(text, 3, static_cast<std::uint64_t>(year < 0 ? 0 : year), 4);
  PutDigits(text, 6, month, 2);
  PutDigits(text, 9, dayOfMonth, 2);
  return text;
}

}  // namespace kestrum
