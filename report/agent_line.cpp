#include "report/agent_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/text_encoding.h"
#include "report/report_format.h"

namespace kestrum {

namespace {

// The fields of format 1, in their order.
enum Field : std::size_t {
  FieldTag,
  FieldFormat,
  FieldComputer,
  FieldTime,
  FieldVersion,
  FieldAnswer,
  FieldExit,
  FieldRuns,
  FieldFirstCd,
  FieldLastCd,
  FieldEndTime,
  FieldEndAnswer,
  FieldRecordRead,
  FieldGoneSince,
  FieldLayoutFile,
  FieldMatchedLine,
  FieldError,
  FieldHistory,
  FieldEnd,
  kFieldCount
};

constexpr char kEnd[] = "end";
constexpr std::string_view kMark = kAgentLineCutMark;
constexpr char kCutReason[] = "cut short, as an agent cuts a long output";

// A name, a time or a version as written, at most: however a damaged history
// file spells one, it cannot crowd out the free text.
constexpr std::size_t kShortFieldBytes = 64;
constexpr std::size_t kShortFieldCount = 8;
// The longest answer's name, a number's digits and the commas between fields.
constexpr std::size_t kLongestAnswer = sizeof "no-installation-record" - 1;
constexpr std::size_t kFixedBytes =
    sizeof kAgentLineTag - 1 + 2 * kLongestAnswer + sizeof "-2147483648" - 1 +
    std::numeric_limits<std::size_t>::digits10 + 1 + sizeof kEnd - 1 + 1 + (kFieldCount - 1);
constexpr std::size_t kFreeFieldCount = 4;
static_assert(kFixedBytes + kShortFieldCount * kShortFieldBytes +
                      kFreeFieldCount * (sizeof kAgentLineCutMark - 1) <=
                  kAgentLineMaxBytes,
              "every free field keeps room for its cut mark");

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Valid UTF-8 on one line: every control character a space (C0, DEL, C1 and
// the line and paragraph separators, which some readers take for line ends).
std::string OneLine(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[at]);
    const std::size_t length = std::min(Utf8Length(lead), valid.size() - at);
    const std::string_view ch(valid.data() + at, length);
    at += length;
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0;
    if (lead < 0x20 || lead == 0x7F || c1 || ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9") {
      out += ' ';
    } else {
      out.append(ch);
    }
  }
  return out;
}

// The field as written (CsvField), cut when it would pass `budget` bytes:
// the longest start of `text` (a line already) that fits with the cut mark
// after it, ending at a character's boundary.
std::string Fitted(const std::string& text, std::size_t budget) {
  std::string whole = CsvField(text);
  if (whole.size() <= budget) return whole;
  if (budget < kMark.size()) return {};
  // Written, a start of `fit` bytes costs its bytes, a ' when the text
  // needs one, its quotes twice, the quotes around it, and the mark.
  const std::size_t textMark = NeedsTextMark(text) ? 1 : 0;
  std::size_t quotes = 0, fit = 0;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next =
        std::min(text.size(), at + Utf8Length(static_cast<unsigned char>(text[at])));
    for (std::size_t i = at; i < next; ++i) {
      quotes += text[i] == '"';
      quoted = quoted || text[i] == '"' || text[i] == ',';
    }
    if (textMark + next + quotes + (quoted ? 2 : 0) + kMark.size() > budget) break;
    fit = at = next;
  }
  return CsvField(text.substr(0, fit) + std::string(kMark));
}

// How many bytes of the free fields each may keep, longest cut first: those
// that fit whole keep all, the others share what is left alike.
std::size_t FreeLevel(std::vector<std::size_t> sizes, std::size_t budget) {
  std::sort(sizes.begin(), sizes.end());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t share = budget / (sizes.size() - i);
    if (sizes[i] > share) return share;
    budget -= sizes[i];
  }
  return SIZE_MAX;
}

AgentLineRead Outcome(AgentLineRead::Kind kind, std::string reason) {
  AgentLineRead read;
  read.kind = kind;
  read.reason = std::move(reason);
  return read;
}

// Digits alone, as a number no greater than `most`.
bool ReadNumber(std::string_view text, std::uint64_t most, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (most - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool ReadExitCode(std::string_view text, int& code) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto most = static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + negative;
  if (!ReadNumber(text, most, value)) return false;
  code = negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
  return true;
}

// The fields after the format's, RFC 4180 quoting undone, onto `fields`;
// false when a quote stands inside a field, or with `open` when the text
// ends inside quotes.
bool SplitFields(std::string_view text, std::vector<std::string>& fields, bool& open) {
  std::size_t at = 0;
  for (;;) {
    std::string field;
    if (at < text.size() && text[at] == '"') {
      ++at;
      for (;;) {
        const std::size_t quote = text.find('"', at);
        if (quote == std::string_view::npos) {
          open = true;
          return false;
        }
        field.append(text.substr(at, quote - at));
        at = quote + 1;
        if (at >= text.size() || text[at] != '"') break;
        field += '"';
        ++at;
      }
      if (at < text.size() && text[at] != ',') return false;
    } else {
      const std::size_t stop = std::min(text.find_first_of(",\"", at), text.size());
      if (stop < text.size() && text[stop] == '"') return false;
      field.assign(text.substr(at, stop - at));
      at = stop;
    }
    fields.push_back(std::move(field));
    if (at >= text.size()) return true;
    ++at;  // the comma
  }
}

}  // namespace

std::string FormatAgentLine(const AgentLine& line) {
  const bool ended = !line.endTime.empty();
  std::array<std::string, kFieldCount> fields = {
      kAgentLineTag,
      std::to_string(kAgentLineFormat),
      Fitted(OneLine(line.computer), kShortFieldBytes),
      Fitted(OneLine(line.time), kShortFieldBytes),
      Fitted(OneLine(line.version), kShortFieldBytes),
      AnswerName(line.answer),
      std::to_string(line.exitCode),
      std::to_string(line.runs),
      Fitted(OneLine(line.firstCdRelease), kShortFieldBytes),
      Fitted(OneLine(line.lastCdRelease), kShortFieldBytes),
      Fitted(OneLine(line.endTime), kShortFieldBytes),
      ended ? AnswerName(line.endAnswer) : "",
      Fitted(OneLine(line.recordRead), kShortFieldBytes),
      Fitted(OneLine(line.recordGoneSince), kShortFieldBytes),
      {},
      {},
      {},
      {},
      kEnd,
  };
  const std::array<const std::string*, kFreeFieldCount> free = {&line.layoutFile, &line.matchedLine,
                                                                &line.error, &line.history};
  const std::array<Field, kFreeFieldCount> places = {FieldLayoutFile, FieldMatchedLine, FieldError,
                                                     FieldHistory};
  std::array<std::string, kFreeFieldCount> clean;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < kFreeFieldCount; ++i) {
    clean[i] = OneLine(*free[i]);
    fields[places[i]] = CsvField(clean[i]);
    sizes.push_back(fields[places[i]].size());
  }
  std::size_t used = kFieldCount - 1;
  for (const std::string& field : fields) used += field.size();
  const std::size_t freeUsed = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
  if (used > kAgentLineMaxBytes) {
    const std::size_t level = FreeLevel(sizes, kAgentLineMaxBytes - (used - freeUsed));
    for (std::size_t i = 0; i < kFreeFieldCount; ++i) {
      if (sizes[i] > level) fields[places[i]] = Fitted(clean[i], level);
    }
  }
  std::string out = fields[0];
  for (std::size_t i = 1; i < kFieldCount; ++i) out.append(",").append(fields[i]);
  return out;
}

AgentLineRead ReadAgentLine(std::string_view text) {
  using Kind = AgentLineRead::Kind;
  const std::string_view bom = kUtf8ByteOrderMark;
  if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
  const std::string_view tag = kAgentLineTag;
  if (text.substr(0, tag.size()) != tag) return {};
  if (text.size() == tag.size()) return Outcome(Kind::Cut, kCutReason);
  if (text[tag.size()] != ',') return {};
  text.remove_prefix(tag.size() + 1);

  // The format first: a later one may be laid out in any way.
  const std::size_t comma = text.find(',');
  const std::string_view format = text.substr(0, comma);
  if (format.empty() || format.find_first_not_of("0123456789") != std::string_view::npos) {
    if (format.empty() && comma == std::string_view::npos) return Outcome(Kind::Cut, kCutReason);
    return Outcome(Kind::Broken, "has a format that is not a number");
  }
  std::uint64_t number = 0;
  const bool counted = ReadNumber(format, UINT64_MAX - 1, number);
  if (!counted || number > static_cast<std::uint64_t>(kAgentLineFormat)) {
    const std::string shown = counted ? std::to_string(number) : "past any count";
    return Outcome(Kind::Newer, "of format " + shown + ", newer than this program reads (" +
                                    std::to_string(kAgentLineFormat) + ")");
  }
  // Cut inside its format: "1" may have been the start of "10".
  if (comma == std::string_view::npos) return Outcome(Kind::Cut, kCutReason);
  if (number < static_cast<std::uint64_t>(kAgentLineFormat)) {
    return Outcome(Kind::Broken, "of format 0, which no program prints");
  }
  if (text.size() + tag.size() + 1 > kAgentLineMaxBytes) {
    return Outcome(Kind::Broken, "longer than a line of format 1 can be (2,048 bytes)");
  }

  std::vector<std::string> fields = {std::string(tag), std::string(format)};
  bool open = false;
  const bool split = SplitFields(text.substr(comma + 1), fields, open);
  const auto count = [&](std::size_t fieldCount) {
    return Outcome(Kind::Broken, "has " + std::to_string(fieldCount) + " fields, not the " +
                                     std::to_string(kFieldCount) + " of format 1");
  };
  // What an agent leaves of a longer line: a quote it never closed, or no
  // last field "end".
  if (open && fields.size() < kFieldCount) return Outcome(Kind::Cut, kCutReason);
  if (open) return Outcome(Kind::Broken, "has more than the 19 fields of format 1");
  if (!split) return Outcome(Kind::Broken, "has a quote inside a field");
  if (fields.size() > kFieldCount) return count(fields.size());
  if (fields.back() != kEnd) return Outcome(Kind::Cut, kCutReason);
  if (fields.size() != kFieldCount) return count(fields.size());
  // As the report's reader does: the ' that keeps a spreadsheet from
  // running a field goes, and the rest is data, in UTF-8.
  for (std::size_t i = FieldComputer; i < FieldEnd; ++i) {
    if (!fields[i].empty() && fields[i][0] == '\'') fields[i].erase(0, 1);
    if (!IsValidUtf8(fields[i])) fields[i] = ValidUtf8(fields[i]);
  }
  AgentLineRead read;
  AgentLine& line = read.line;
  const std::optional<Answer> answer = AnswerNamed(fields[FieldAnswer]);
  if (!answer) return Outcome(Kind::Broken, "has an answer that is not one of the four");
  line.answer = *answer;
  if (!ReadExitCode(fields[FieldExit], line.exitCode)) {
    return Outcome(Kind::Broken, "has an exit status that is not a number");
  }
  std::uint64_t runs = 0;
  if (!ReadNumber(fields[FieldRuns], SIZE_MAX, runs)) {
    return Outcome(Kind::Broken, "has a count of runs that is not a number");
  }
  line.runs = static_cast<std::size_t>(runs);
  if (!fields[FieldEndAnswer].empty()) {
    const std::optional<Answer> endAnswer = AnswerNamed(fields[FieldEndAnswer]);
    if (!endAnswer) {
      return Outcome(Kind::Broken,
                     "has an answer where the CD release ended that is not one of "
                     "the four");
    }
    line.endAnswer = *endAnswer;
  }
  line.computer = std::move(fields[FieldComputer]);
  line.time = std::move(fields[FieldTime]);
  line.version = std::move(fields[FieldVersion]);
  line.firstCdRelease = std::move(fields[FieldFirstCd]);
  line.lastCdRelease = std::move(fields[FieldLastCd]);
  line.endTime = std::move(fields[FieldEndTime]);
  line.recordRead = std::move(fields[FieldRecordRead]);
  line.recordGoneSince = std::move(fields[FieldGoneSince]);
  line.layoutFile = std::move(fields[FieldLayoutFile]);
  line.matchedLine = std::move(fields[FieldMatchedLine]);
  line.error = std::move(fields[FieldError]);
  line.history = std::move(fields[FieldHistory]);
  read.kind = Kind::Line;
  return read;
}

std::string_view LastOutputLine(std::string_view output) {
  const std::size_t last = output.find_last_not_of(" \t\r\n");
  if (last == std::string_view::npos) return {};
  output = output.substr(0, last + 1);
  const std::size_t lineEnd = output.find_last_of("\r\n");
  return lineEnd == std::string_view::npos ? output : output.substr(lineEnd + 1);
}

}  // namespace kestrum
