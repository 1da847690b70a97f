// The agent line from arbitrary bytes, both ways. Read as a line, any bytes
// have an outcome, and a line read whole prints again as one that reads
// whole. Taken as the fields of a run, the line printed is within its bound,
// one line of UTF-8 without a control character, and reads back as those
// fields: each as it was (made one line), or its start and the cut mark; and
// no start of it reads as a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"
#include "report/agent_line.h"

namespace {

using kestrum::AgentLine;
using kestrum::AgentLineRead;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The field as the line carries it when nothing is cut, written plainly from
// the rule: UTF-8, each control character (C0, DEL, C1, U+2028, U+2029) a
// space.
std::string Plain(const std::string& text) {
  const std::u16string wide = kestrum::Utf8ToUtf16(kestrum::ValidUtf8(text));
  std::u16string out;
  for (const char16_t unit : wide) {
    const bool control =
        unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || unit == 0x2028 || unit == 0x2029;
    out += control ? u' ' : unit;
  }
  return kestrum::Utf16ToUtf8(out);
}

void RequireField(const std::string& read, const std::string& given) {
  const std::string whole = Plain(given);
  if (read == whole) return;
  const std::string_view mark = kestrum::kAgentLineCutMark;
  Require(read.size() >= mark.size() &&
          read.compare(read.size() - mark.size(), mark.size(), mark) == 0);
  const std::string start = read.substr(0, read.size() - mark.size());
  Require(start.size() < whole.size() && whole.compare(0, start.size(), start) == 0);
}

bool HasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    const std::string_view next = text.substr(i, 3);
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
    if (next == "\xE2\x80\xA8" || next == "\xE2\x80\xA9") return true;
  }
  return false;
}

// The input as a run's fields: a byte of the answers, then each text field
// as a length, a count of repeats (so that fields pass the bound) and the
// bytes, for as long as the input lasts.
AgentLine FieldsOf(const std::uint8_t* data, std::size_t size) {
  AgentLine line;
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const std::uint8_t answers = next();
  line.answer = static_cast<kestrum::Answer>(answers & 3);
  line.endAnswer = static_cast<kestrum::Answer>((answers >> 2) & 3);
  const int exitCode = static_cast<std::int8_t>(next());
  line.exitCode = exitCode * (1 << (answers >> 4));
  const std::size_t runs = next();
  line.runs = runs << (next() % 64);
  std::string* const texts[] = {
      &line.computer,      &line.time,        &line.version,    &line.firstCdRelease,
      &line.lastCdRelease, &line.endTime,     &line.recordRead, &line.recordGoneSince,
      &line.layoutFile,    &line.matchedLine, &line.error,      &line.history};
  for (std::string* text : texts) {
    const std::size_t length = next();
    const std::size_t repeats = next() % 16 + 1;
    const std::string piece(reinterpret_cast<const char*>(data) + at, std::min(length, size - at));
    at += piece.size();
    for (std::size_t i = 0; i < repeats; ++i) *text += piece;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const AgentLineRead any = kestrum::ReadAgentLine(bytes);
  Require(any.kind == AgentLineRead::Kind::Line || any.kind == AgentLineRead::Kind::NotOurs ||
          !any.reason.empty());
  if (any.kind == AgentLineRead::Kind::Line) {
    Require(kestrum::ReadAgentLine(kestrum::FormatAgentLine(any.line)).kind ==
            AgentLineRead::Kind::Line);
  }
  (void)kestrum::LastOutputLine(bytes);

  const AgentLine given = FieldsOf(data, size);
  const std::string text = kestrum::FormatAgentLine(given);
  Require(text.size() <= kestrum::kAgentLineMaxBytes);
  Require(kestrum::IsValidUtf8(text) && !HasControl(text));
  Require(kestrum::LastOutputLine("output\r\n" + text + "\r\n") == text);
  const AgentLineRead read = kestrum::ReadAgentLine(text);
  Require(read.kind == AgentLineRead::Kind::Line);
  const AgentLine& back = read.line;
  Require(back.answer == given.answer && back.exitCode == given.exitCode &&
          back.runs == given.runs);
  Require(back.endAnswer ==
          (given.endTime.empty() ? kestrum::Answer::NotPerformed : given.endAnswer));
  RequireField(back.computer, given.computer);
  RequireField(back.time, given.time);
  RequireField(back.version, given.version);
  RequireField(back.firstCdRelease, given.firstCdRelease);
  RequireField(back.lastCdRelease, given.lastCdRelease);
  RequireField(back.endTime, given.endTime);
  RequireField(back.recordRead, given.recordRead);
  RequireField(back.recordGoneSince, given.recordGoneSince);
  RequireField(back.layoutFile, given.layoutFile);
  RequireField(back.matchedLine, given.matchedLine);
  RequireField(back.error, given.error);
  RequireField(back.history, given.history);
  // Cut where the input's last byte says, as an agent would cut it: never
  // read as a line. (A start whose last field is a cut one's "end..." cut
  // to "end" is of too few fields, and broken.)
  const std::size_t cut = size > 0 ? data[size - 1] * text.size() / 256 : 0;
  const AgentLineRead start = kestrum::ReadAgentLine(std::string_view(text).substr(0, cut));
  Require(start.kind == AgentLineRead::Kind::Cut || start.kind == AgentLineRead::Kind::NotOurs ||
          start.kind == AgentLineRead::Kind::Broken);
  return 0;
}
