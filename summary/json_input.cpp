#include "summary/json_input.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

namespace {

constexpr bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// What ends a number or literal, besides a quote and a blank.
constexpr bool EndsToken(char ch) {
  switch (ch) {
    case ',':
    case ':':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::size_t JsonInput::Compact(const char* text, std::size_t size, std::size_t& bound) {
  bound = kNoBound;
  // A run of blanks gives one space or its line ends: at most one byte
  // more than the block, for a run that began in the block before.
  compact_.resize(size + 1);
  char* const begin = compact_.data();
  char* out = begin;
  const auto boundHere = [&] {
    bound = static_cast<std::size_t>(out - begin);
    return bound;
  };
  std::size_t at = 0;
  while (at < size) {
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
        if (++run_ > kExportMaxValueBytes) return boundHere();
        *out++ = text[at++];
        continue;
      }
      // A string's bytes up to its next quote or backslash, at once.
      const char* quote = static_cast<const char*>(std::memchr(text + at, '"', size - at));
      const std::size_t span = (quote ? static_cast<std::size_t>(quote - text) : size) - at;
      const char* backslash = static_cast<const char*>(std::memchr(text + at, '\\', span));
      std::size_t plain = backslash ? static_cast<std::size_t>(backslash - text) - at : span;
      const bool passes = run_ + plain > kExportMaxValueBytes;
      if (passes) plain = kExportMaxValueBytes - run_;
      std::memcpy(out, text + at, plain);
      out += plain;
      run_ += plain;
      at += plain;
      if (passes) return boundHere();
      if (at == size) break;
      if (text[at] == '"') {
        inString_ = false;
        run_ = 0;
      } else {
        escaped_ = true;
        if (++run_ > kExportMaxValueBytes) return boundHere();
      }
      *out++ = text[at++];
      continue;
    }
    const char ch = text[at];
    if (IsBlank(ch)) {
      // Windows PowerShell 5.1 indents most of its lines by dozens of
      // spaces: a run of blanks goes to the parser as its line ends (so
      // that the lines of the reasons stay), else as one space, which
      // separates tokens as the run did.
      if (!blanks_) {
        blanks_ = true;
        blankLineEnd_ = false;
      }
      if (ch == '\n') {
        *out++ = '\n';
        blankLineEnd_ = true;
      }
      ++at;
      while (at + 8 <= size && std::memcmp(text + at, "        ", 8) == 0) at += 8;
      continue;
    }
    if (blanks_) {
      if (!blankLineEnd_) *out++ = ' ';
      blanks_ = false;
    }
    if (ch == '"') {
      inString_ = true;
      run_ = 0;
    } else if (EndsToken(ch)) {
      run_ = 0;
    } else if (++run_ > kExportMaxValueBytes) {
      return boundHere();
    }
    *out++ = ch;
    ++at;
  }
  return static_cast<std::size_t>(out - begin);
}

int JsonInput::Refill() {
  constexpr int kEnd = std::char_traits<char>::eof();
  if (stop_ != Stop::None) return kEnd;
  if (bounded_) {
    stop_ = Stop::TooLong;
    return kEnd;
  }
  if (blockStart_ != blockEnd_) {
    linesBefore_ += static_cast<std::size_t>(std::count(blockStart_, blockEnd_, '\n'));
    lastBeforeWasLineEnd_ = blockEnd_[-1] == '\n';
    blockStart_ = pos_ = end_ = blockEnd_;
  }
  std::string_view text;
  std::size_t size = 0, bound = kNoBound;
  do {
    if (!text_.Next(text)) {
      stop_ = Stop::ReadFailed;
      return kEnd;
    }
    if (text.empty()) return kEnd;
    size = Compact(text.data(), text.size(), bound);
  } while (size == 0 && bound == kNoBound);
  blockStart_ = pos_ = compact_.data();
  blockEnd_ = end_ = blockStart_ + size;
  if (bound != kNoBound) {
    end_ = blockStart_ + bound;
    bounded_ = true;
  }
  return Get();
}

bool JsonInput::SkipBlanks() {
  for (;;) {
    while (pos_ != end_) {
      const char ch = *pos_;
      if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return true;
      ++pos_;
    }
    if (Refill() == std::char_traits<char>::eof()) return false;
    --pos_;  // the byte Refill read is looked at again above
  }
}

std::size_t JsonInput::Line() const {
  const auto inBlock = static_cast<std::size_t>(std::count(blockStart_, pos_, '\n'));
  const bool lastIsLineEnd = pos_ != blockStart_ ? pos_[-1] == '\n' : lastBeforeWasLineEnd_;
  return 1 + linesBefore_ + inBlock - (lastIsLineEnd ? 1 : 0);
}

}  // namespace kestrum
