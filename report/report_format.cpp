#include "report/report_format.h"

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text_encoding.h"

namespace kestrum {

namespace {

constexpr char kCutShort[] = "last line cut short";
constexpr char kBrokenQuoting[] = "broken quoting";
constexpr char kTooLong[] = "row too long";

// What a byte means to a row without quotes: most bytes nothing at all.
enum ByteClass : unsigned char { kPlain, kHigh, kComma, kLineFeed, kReturn, kQuote };

constexpr std::array<unsigned char, 256> ByteClasses() {
  std::array<unsigned char, 256> classes{};
  for (int byte = 0x80; byte < 0x100; ++byte) classes[byte] = kHigh;
  classes[','] = kComma;
  classes['\n'] = kLineFeed;
  classes['\r'] = kReturn;
  classes['"'] = kQuote;
  return classes;
}
constexpr std::array<unsigned char, 256> kByteClasses = ByteClasses();

// The positions of the bytes that are not plain, in order, found 64 bytes at
// a time: most of a report is plain text between commas.
class SpecialBytes {
 public:
  SpecialBytes(const unsigned char* bytes, std::size_t limit) : bytes_(bytes), limit_(limit) {}
  /// The next position, or the limit when there is none.
  std::size_t Next() {
    while (marks_ == 0) {
      if (scanned_ >= limit_) return limit_;
      base_ = scanned_;
      const std::size_t count = std::min<std::size_t>(64, limit_ - base_);
      marks_ = count == 64 ? Marks64(bytes_ + base_) : MarksOf(bytes_ + base_, count);
      scanned_ = base_ + count;
    }
    const std::size_t at = base_ + static_cast<std::size_t>(__builtin_ctzll(marks_));
    marks_ &= marks_ - 1;
    return at;
  }

 private:
  static std::uint64_t MarksOf(const unsigned char* bytes, std::size_t count) {
    std::uint64_t marks = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (kByteClasses[bytes[i]] != kPlain) marks |= std::uint64_t{1} << i;
    }
    return marks;
  }
#if defined(__SSE2__)
  static std::uint64_t Marks64(const unsigned char* bytes) {
    const __m128i comma = _mm_set1_epi8(','), lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
    std::uint64_t marks = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, lineFeed)),
          _mm_or_si128(_mm_cmpeq_epi8(block, carriageReturn), _mm_cmpeq_epi8(block, quote)));
      // The block's own sign bits mark the bytes of 0x80 and above.
      const auto bits =
          static_cast<unsigned>(_mm_movemask_epi8(special) | _mm_movemask_epi8(block));
      marks |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    return marks;
  }
#else
  static std::uint64_t Marks64(const unsigned char* bytes) { return MarksOf(bytes, 64); }
#endif

  const unsigned char* bytes_;
  std::size_t limit_;
  std::size_t base_ = 0, scanned_ = 0;
  std::uint64_t marks_ = 0;
};

}  // namespace

bool NeedsTextMark(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
}

std::string CsvField(std::string_view text) {
  std::string valid = ValidUtf8(text);
  if (NeedsTextMark(valid)) valid.insert(0, 1, '\'');
  if (valid.find_first_of("\",\r\n") == std::string::npos) return valid;
  std::string out = "\"";
  for (const char ch : valid) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

ReportStart ClassifyReportStart(std::string_view start, std::size_t* headerLength) {
  const std::string_view bom = kUtf8ByteOrderMark;
  const std::string_view header = kCsvHeader;
  std::size_t at = 0;
  if (start.substr(0, bom.size()) == bom) {
    at = bom.size();
  } else if (start.size() < bom.size() && bom.substr(0, start.size()) == start) {
    return ReportStart::TooShort;
  }
  const std::string_view rest = start.substr(at);
  if (rest.size() < header.size()) {
    return header.substr(0, rest.size()) == rest ? ReportStart::TooShort : ReportStart::Foreign;
  }
  if (rest.substr(0, header.size()) != header) return ReportStart::Foreign;
  const std::string_view end = rest.substr(header.size());
  std::size_t endLength = 0;
  if (end.empty() || end == "\r") return ReportStart::TooShort;
  if (end[0] == '\n')
    endLength = 1;
  else if (end.substr(0, 2) == "\r\n")
    endLength = 2;
  else
    return ReportStart::Foreign;
  if (headerLength != nullptr) *headerLength = at + header.size() + endLength;
  return ReportStart::Report;
}

ReportRowReader::ReportRowReader(ReportRows& rows, std::size_t firstLine)
    : rows_(rows), line_(firstLine), unquoted_(kReportColumnCount) {}

// The common row, in one pass: no quote, no carriage return but its line
// end's, wholly in `text`. Its fields are views into `text`. False leaves the
// row to ScanRow, which decides every other kind the same way.
bool ReportRowReader::PlainRow(std::string_view text, std::size_t& end, bool& highBytes) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t limit = std::min(text.size(), kMaxRowBytes + 1);
  std::size_t start = 0, count = 0;
  highBytes = false;
  SpecialBytes specials(bytes, limit);
  for (std::size_t at = specials.Next(); at < limit; at = specials.Next()) {
    switch (kByteClasses[bytes[at]]) {
      case kHigh:
        highBytes = true;
        continue;
      case kComma:
        if (count < kReportColumnCount) fields_[count] = text.substr(start, at - start);
        ++count;
        start = at + 1;
        continue;
      case kReturn:
        if (at + 1 >= text.size() || bytes[at + 1] != '\n') return false;
        end = at + 2;
        break;
      case kLineFeed:
        end = at + 1;
        break;
      default:
        return false;
    }
    if (count < kReportColumnCount) fields_[count] = text.substr(start, at - start);
    fieldCount_ = count + 1;
    return true;
  }
  return false;
}

void ReportRowReader::Deliver(std::string_view row, bool checkUtf8) {
  if (fieldCount_ != kReportColumnCount) {
    rows_.AddUnreadable(line_, "wrong number of fields");
  } else if (checkUtf8 && !IsValidUtf8(row)) {
    rows_.AddUnreadable(line_, "invalid UTF-8");
  } else {
    for (std::string_view& field : fields_) {
      if (!field.empty() && field[0] == '\'') field.remove_prefix(1);
    }
    rows_.AddRow(line_, fields_);
  }
}

// Scans one row at the start of `text`. Row: `end` is just past its line
// end. Broken: `end` is where reading goes on, past the row's first line.
// NeedMore: the row goes on beyond `text`, which is not the file's end.
ReportRowReader::Scan ReportRowReader::ScanRow(std::string_view whole, bool final, std::size_t& end,
                                               const char*& reason) {
  // Only a row's greatest length is looked at, so that what is decided does
  // not depend on how the file arrives in blocks.
  const bool truncated = whole.size() > kMaxRowBytes;
  const std::string_view text = whole.substr(0, kMaxRowBytes + 1);
  if (truncated) final = false;
  const Scan scan = ScanWindow(text, final, end, reason);
  return scan == Scan::NeedMore && truncated ? Scan::TooLong : scan;
}

ReportRowReader::Scan ReportRowReader::ScanWindow(std::string_view text, bool final,
                                                  std::size_t& end, const char*& reason) {
  std::size_t at = 0, lines = 0;
  std::string overflow;
  fieldCount_ = 0;
  const auto broken = [&](const char* why) {
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos) {
      if (!final) return Scan::NeedMore;
      end = text.size();
      reason = kCutShort;
      return Scan::Broken;
    }
    end = lineEnd + 1;
    reason = why;
    return Scan::Broken;
  };
  // The text ends inside the row: at the file's end the row was cut short;
  // a quote left open across lines was a torn row before later ones.
  const auto cut = [&]() {
    if (!final) return Scan::NeedMore;
    if (lines > 0) return broken(kBrokenQuoting);
    end = text.size();
    reason = kCutShort;
    return Scan::Broken;
  };
  const auto lineEnd = [&](std::size_t pos) {
    if (text[pos] == '\n') {
      end = pos + 1;
      return Scan::Row;
    }
    if (pos + 1 >= text.size()) return cut();
    if (text[pos + 1] != '\n') return broken(kBrokenQuoting);  // a bare CR is quoted when written
    end = pos + 2;
    return Scan::Row;
  };

  for (;;) {
    std::string& field = fieldCount_ < kReportColumnCount ? unquoted_[fieldCount_] : overflow;
    field.clear();
    ++fieldCount_;
    if (at < text.size() && text[at] == '"') {
      ++at;
      for (;;) {
        const std::size_t quote = text.find('"', at);
        const std::size_t stop = quote == std::string_view::npos ? text.size() : quote;
        lines += static_cast<std::size_t>(std::count(text.begin() + at, text.begin() + stop, '\n'));
        if (lines >= kMaxRowLines) return broken(kBrokenQuoting);
        field.append(text.data() + at, stop - at);
        if (quote == std::string_view::npos) return cut();
        if (quote + 1 >= text.size()) {
          if (!final) return Scan::NeedMore;
          at = quote + 1;
          break;
        }
        if (text[quote + 1] != '"') {
          at = quote + 1;
          break;
        }
        field += '"';
        at = quote + 2;
      }
      if (at >= text.size()) return cut();
      if (text[at] == ',') {
        ++at;
        continue;
      }
      if (text[at] == '\r' || text[at] == '\n') return lineEnd(at);
      return broken(kBrokenQuoting);
    }
    std::size_t stop = at;
    while (stop < text.size()) {
      const char ch = text[stop];
      if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') break;
      ++stop;
    }
    field.append(text.data() + at, stop - at);
    if (stop >= text.size()) return cut();
    at = stop;
    if (text[at] == ',') {
      ++at;
      continue;
    }
    if (text[at] == '"') return broken(kBrokenQuoting);
    return lineEnd(at);
  }
}

// One byte of a long row, decided as ScanWindow decides a short one: Row
// at its line end, Broken where ScanWindow gives up, Going until then.
LongRowScan::Step LongRowScan::Next(char ch, std::size_t maxQuotedLines) {
  if (ch == '\n') ++lineEnds;
  atLineStart = ch == '\n';
  if (at == At::FieldStart || at == At::QuoteSeen) {
    if (ch == '"') {  // a quoted field begins, or a doubled quote goes on in one
      at = At::Quoted;
      return Step::Going;
    }
    at = at == At::FieldStart ? At::Unquoted : At::AfterQuote;
  }
  switch (at) {
    case At::Quoted:
      if (ch == '"') at = At::QuoteSeen;
      if (ch == '\n' && ++quotedLines >= maxQuotedLines) return Step::Broken;
      return Step::Going;
    case At::Unquoted:
    case At::AfterQuote:
      if (ch == ',') at = At::FieldStart;
      if (ch == '\r') at = At::Return;
      if (ch == '\n') return Step::Row;
      if (ch == '"' || (at == At::AfterQuote && ch != ',' && ch != '\r')) return Step::Broken;
      return Step::Going;
    case At::Return:
      return ch == '\n' ? Step::Row : Step::Broken;  // a bare CR is quoted when written
    default:
      return Step::Broken;
  }
}

// Reads on through a long row, keeping none of it but the lines after its
// first, which are read again if its quoting proves broken, as a short
// row's would be. `used` is how many bytes of `text` it took.
ReportRowReader::LongRowEnd ReportRowReader::ReadLongRow(std::string_view text, bool final,
                                                         std::size_t& used) {
  LongRowScan& row = *longRow_;
  using Step = LongRowScan::Step;
  Step scan = Step::Going;
  for (used = 0; scan == Step::Going && used < text.size(); ++used) {
    if (row.lineEnds > 0 && !row.laterLost) {
      if (row.later.size() < kMaxLaterBytes) {
        row.later += text[used];
      } else {
        row.laterLost = true;
        std::string().swap(row.later);
      }
    }
    scan = row.Next(text[used], kMaxRowLines);
  }
  if (scan == Step::Going) {
    if (!final) return LongRowEnd::Going;
    // Its file ends inside it: as a short row, cut short on its one line,
    // torn if a quote has crossed a line.
    if (row.quotedLines == 0) {
      rows_.AddUnreadable(line_, kCutShort);
      longRow_.reset();
      return LongRowEnd::Done;
    }
    scan = Step::Broken;
  }
  if (scan == Step::Row) {
    rows_.AddUnreadable(line_, kTooLong);
    line_ += row.lineEnds;
    longRow_.reset();
    return LongRowEnd::Done;
  }
  rows_.AddUnreadable(line_, kBrokenQuoting);
  if (row.lineEnds == 0) {
    skipping_ = true;  // reading goes on at its second line
    longRow_.reset();
    return LongRowEnd::Done;
  }
  ++line_;
  if (!row.laterLost) return LongRowEnd::ReadAgain;
  // Its later lines were more than any rows: none can be read again.
  for (std::size_t line = 1; line < row.lineEnds; ++line) rows_.AddUnreadable(line_++, kTooLong);
  if (!row.atLineStart) {
    rows_.AddUnreadable(line_, kTooLong);
    skipping_ = true;
  }
  longRow_.reset();
  return LongRowEnd::Done;
}

void ReportRowReader::Consume(std::string_view text, bool final) {
  std::string again;  // a broken long row's later lines and what follows them
  std::size_t pos = 0;
  for (;;) {
    if (longRow_) {
      std::size_t used = 0;
      const LongRowEnd ended = ReadLongRow(text.substr(pos), final, used);
      pos += used;
      if (ended == LongRowEnd::Going) break;
      if (ended == LongRowEnd::ReadAgain) {
        std::string next = std::move(longRow_->later);
        next.append(text.substr(pos));
        longRow_.reset();
        again = std::move(next);
        text = again;
        pos = 0;
      }
      continue;
    }
    if (pos >= text.size()) break;
    if (skipping_) {
      const std::size_t lineEnd = text.find('\n', pos);
      if (lineEnd == std::string_view::npos) {
        pos = text.size();
        break;
      }
      pos = lineEnd + 1;
      ++line_;
      skipping_ = false;
      continue;
    }
    if (text[pos] == '\n') {
      ++pos, ++line_;
      continue;
    }
    if (text.compare(pos, 2, "\r\n") == 0) {
      pos += 2, ++line_;
      continue;
    }
    std::size_t end = 0;
    const std::string_view rest = text.substr(pos);
    bool highBytes = false;
    if (PlainRow(rest, end, highBytes)) {
      Deliver(rest.substr(0, end), highBytes);
      ++line_;
      pos += end;
      continue;
    }
    const char* reason = nullptr;
    const Scan scan = ScanRow(rest, final, end, reason);
    if (scan == Scan::NeedMore) break;
    if (scan == Scan::TooLong) {
      longRow_.emplace();  // read again from its start, without keeping it
      continue;
    }
    if (scan == Scan::Row) {
      for (std::size_t i = 0; i < kReportColumnCount; ++i) fields_[i] = unquoted_[i];
      Deliver(rest.substr(0, end), true);
      line_ += static_cast<std::size_t>(std::count(rest.begin(), rest.begin() + end, '\n'));
    } else {
      rows_.AddUnreadable(line_, reason);
      ++line_;
    }
    pos += end;
  }
  std::string tail(text.substr(pos));
  pending_.swap(tail);
}

void ReportRowReader::Feed(std::string_view block) {
  // A row begun in an earlier block is completed a line at a time, so that
  // the rest of the block is read where it lies, not copied.
  std::size_t at = 0;
  while (!pending_.empty() && at < block.size()) {
    const std::size_t lineEnd = block.find('\n', at);
    const std::size_t take = lineEnd == std::string_view::npos ? block.size() : lineEnd + 1;
    pending_.append(block.data() + at, take - at);
    at = take;
    const std::string text = std::move(pending_);
    pending_.clear();
    Consume(text, false);
  }
  if (at < block.size()) Consume(block.substr(at), false);
}

void ReportRowReader::Finish() {
  const std::string text = std::move(pending_);
  pending_.clear();
  Consume(text, true);
}

}  // namespace kestrum
