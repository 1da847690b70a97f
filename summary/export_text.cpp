#include "summary/export_text.h"

#include <cstdint>
#include <cstring>

namespace kestrum {

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeMark[] = "\xFF\xFE";
constexpr char kUtf16BeMark[] = "\xFE\xFF";

bool IsProperPrefixOfMark(std::string_view head) {
  for (std::string_view mark : {std::string_view(kUtf8Mark), std::string_view(kUtf16LeMark),
                                std::string_view(kUtf16BeMark)}) {
    if (head.size() < mark.size() && mark.substr(0, head.size()) == head) return true;
  }
  return false;
}

char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool ExportText::Start(std::string_view& block, bool& atEnd) {
  head_.append(block.data(), block.size());
  if (!atEnd && IsProperPrefixOfMark(head_)) return false;
  std::size_t mark = 0;
  if (head_.compare(0, 3, kUtf8Mark) == 0) {
    encoding_ = Encoding::Utf8, mark = 3;
  } else if (head_.compare(0, 2, kUtf16LeMark) == 0) {
    encoding_ = Encoding::Utf16Le, mark = 2;
  } else if (head_.compare(0, 2, kUtf16BeMark) == 0) {
    encoding_ = Encoding::Utf16Be, mark = 2;
  } else {
    encoding_ = Encoding::Utf8;
  }
  block = std::string_view(head_).substr(mark);
  return true;
}

std::string_view ExportText::Transcode(std::string_view block, bool atEnd) {
  // Each unit gives at most three bytes; a pair's two give four; and a
  // unit held over from the block before, and the end's flush, a few more.
  out_.resize(block.size() / 2 * 3 + 16);
  char* const begin = out_.data();
  char* out = begin;
  const bool bigEndian = encoding_ == Encoding::Utf16Be;
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();
  const auto put = [&](char16_t unit) {
    if (highSurrogate_ != 0) {
      if (IsLow(unit)) {
        out = PutUtf8(out, 0x10000 + ((char32_t{highSurrogate_} - 0xD800) << 10) + (unit - 0xDC00));
        highSurrogate_ = 0;
        return;
      }
      out = PutUtf8(out, kReplacement);
      highSurrogate_ = 0;
    }
    if (IsHigh(unit)) {
      highSurrogate_ = unit;
    } else {
      out = PutUtf8(out, IsLow(unit) ? kReplacement : char32_t{unit});
    }
  };
  std::size_t at = 0;
  if (oddByte_ >= 0 && size > 0) {
    const auto first = static_cast<unsigned>(oddByte_), second = unsigned{bytes[0]};
    put(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    oddByte_ = -1;
    at = 1;
  }
  const std::size_t low = bigEndian ? 1 : 0, high = 1 - low;
  while (at + 1 < size) {
    // Most of an export is ASCII: four units at a time, then one by one,
    // without the checks.
    if (highSurrogate_ == 0) {
      // The bits that must be clear, laid out as the bytes are.
      const unsigned char le[8] = {0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF};
      const unsigned char be[8] = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
      std::uint64_t highBytes;
      std::memcpy(&highBytes, bigEndian ? be : le, 8);
      for (std::uint64_t word; at + 8 <= size; at += 8) {
        std::memcpy(&word, bytes + at, 8);
        if ((word & highBytes) != 0) break;
        for (std::size_t i = 0; i < 8; i += 2) *out++ = static_cast<char>(bytes[at + i + low]);
      }
      while (at + 1 < size && bytes[at + high] == 0 && bytes[at + low] < 0x80) {
        *out++ = static_cast<char>(bytes[at + low]);
        at += 2;
      }
    }
    if (at + 1 >= size) break;
    put(static_cast<char16_t>(bytes[at + high] << 8 | bytes[at + low]));
    at += 2;
  }
  if (at < size) oddByte_ = bytes[at];
  if (atEnd) {
    if (highSurrogate_ != 0) out = PutUtf8(out, kReplacement);
    if (oddByte_ >= 0) out = PutUtf8(out, kReplacement);
    highSurrogate_ = 0;
    oddByte_ = -1;
  }
  return std::string_view(begin, static_cast<std::size_t>(out - begin));
}

bool ExportText::Next(std::string_view& text) {
  text = {};
  while (!ended_) {
    std::string_view block;
    if (!bytes_.Next(block)) return false;
    bool atEnd = block.empty();
    if (atEnd) ended_ = true;
    if (encoding_ == Encoding::Unknown && !Start(block, atEnd)) continue;
    text = encoding_ == Encoding::Utf8 ? block : Transcode(block, atEnd);
    if (!text.empty()) return true;
  }
  return true;
}

namespace {

// A file's start as its only block; unless it is the whole file, what
// follows it is unknown, so a unit it cuts is left undecided.
class StartBytes final : public ExportBytes {
 public:
  StartBytes(std::string_view start, bool wholeFile) : start_(start), wholeFile_(wholeFile) {}
  bool Next(std::string_view& block) override {
    block = {};
    if (given_ || start_.empty()) return wholeFile_;
    given_ = true;
    block = start_;
    return true;
  }

 private:
  std::string_view start_;
  bool wholeFile_;
  bool given_ = false;
};

}  // namespace

std::string ExportStartText(std::string_view start, bool wholeFile) {
  StartBytes bytes(start, wholeFile);
  ExportText reader(bytes);
  std::string text;
  std::string_view part;
  while (reader.Next(part) && !part.empty()) text.append(part.data(), part.size());
  return text;
}

}  // namespace kestrum
