#include "summary/agent_time.h"

#include <cstdint>
#include <optional>

#include "console/system_text.h"
#include "summary/utc_day.h"

namespace kestrum {

namespace {

constexpr std::int64_t kFirstSecond = -62135596800;  // 0001-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253402300799;   // 9999-12-31T23:59:59Z

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The number of the digits at [at, at + count), or nothing when one is not.
std::optional<std::int64_t> Number(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string Iso(std::int64_t seconds) {
  const std::int64_t day = DayOf(seconds);
  const auto ofDay = static_cast<std::uint64_t>(seconds - day * kSecondsPerDay);
  std::string text = DateOfDay(day) + "T00:00:00Z";
  PutDigits(text, 12, ofDay / 3600, 2);
  PutDigits(text, 15, ofDay / 60 % 60, 2);
  PutDigits(text, 18, ofDay % 60, 2);
  return text;
}

// Seconds of a date and time read from their digits, through the report's
// own reader so that only a real one counts.
std::optional<std::int64_t> Moment(std::string_view year, std::string_view month,
                                   std::string_view day, std::string_view hour,
                                   std::string_view minute, std::string_view second) {
  std::string text;
  text.reserve(20);
  for (std::string_view part :
       {year, std::string_view("-"), month, std::string_view("-"), day, std::string_view("T"), hour,
        std::string_view(":"), minute, std::string_view(":"), second, std::string_view("Z")}) {
    text.append(part.data(), part.size());
  }
  return ParseUtcTime(text);
}

// /Date(-?MS([+-]HHMM)?)/
std::optional<std::int64_t> FromDate(std::string_view text) {
  constexpr std::string_view kOpen = "/Date(", kClose = ")/";
  if (text.size() < kOpen.size() + kClose.size() + 1 || text.substr(0, kOpen.size()) != kOpen ||
      text.substr(text.size() - kClose.size()) != kClose) {
    return std::nullopt;
  }
  std::string_view inside = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
  if (inside.size() > 5 && (inside[inside.size() - 5] == '+' || inside[inside.size() - 5] == '-') &&
      Number(inside, inside.size() - 4, 4)) {
    inside.remove_suffix(5);
  }
  const bool negative = !inside.empty() && inside[0] == '-';
  if (negative) inside.remove_prefix(1);
  // More digits than any year up to 9999 needs are no moment of ours.
  if (inside.empty() || inside.size() > 15) return std::nullopt;
  const std::optional<std::int64_t> ms = Number(inside, 0, inside.size());
  if (!ms) return std::nullopt;
  const std::int64_t millis = negative ? -*ms : *ms;
  return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

// YYYY-MM-DD[T ]HH:MM:SS(.F+)?(Z|[+-]HH(:?MM)?)?
std::optional<std::int64_t> FromIso(std::string_view text) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  std::optional<std::int64_t> moment =
      Moment(text.substr(0, 4), text.substr(5, 2), text.substr(8, 2), text.substr(11, 2),
             text.substr(14, 2), text.substr(17, 2));
  if (!moment) return std::nullopt;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t digits = ++at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == digits) return std::nullopt;
  }
  std::string_view zone = text.substr(at);
  if (zone.empty() || zone == "Z" || zone == "z") return moment;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  const std::optional<std::int64_t> hours = Number(zone, 1, 2);
  std::optional<std::int64_t> minutes = std::int64_t{0};
  if (zone.size() == 6 && zone[3] == ':') {
    minutes = Number(zone, 4, 2);
  } else if (zone.size() == 5) {
    minutes = Number(zone, 3, 2);
  } else if (zone.size() != 3) {
    return std::nullopt;
  }
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const std::int64_t offset = (*hours * 60 + *minutes) * 60;
  return *moment - (zone[0] == '+' ? offset : -offset);
}

// YYYYMMDDHHMMSS.FFFFFF[+-]UUU
std::optional<std::int64_t> FromWmi(std::string_view text) {
  if (text.size() != 25 || text[14] != '.' || !Number(text, 15, 6) ||
      (text[21] != '+' && text[21] != '-')) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> moment =
      Moment(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2), text.substr(8, 2),
             text.substr(10, 2), text.substr(12, 2));
  const std::optional<std::int64_t> minutes = Number(text, 22, 3);
  if (!moment || !minutes) return std::nullopt;
  return *moment - (text[21] == '+' ? *minutes : -*minutes) * 60;
}

}  // namespace

std::string AgentTime(std::string_view text) {
  std::optional<std::int64_t> seconds = FromDate(text);
  if (!seconds) seconds = FromIso(text);
  if (!seconds) seconds = FromWmi(text);
  if (!seconds || *seconds < kFirstSecond || *seconds > kLastSecond) return std::string(text);
  return Iso(*seconds);
}

}  // namespace kestrum
