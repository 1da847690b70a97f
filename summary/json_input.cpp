#include "summary/json_input.h"

#include <algorithm>
#include <cstring>

namespace kestrum {

namespace {

// What nlohmann/json's lexer reads through: a char_type and get_character().
// It only points at the input, so that a parse of one page leaves the input
// where the next page begins.
class JsonInputAdapter {
 public:
  using char_type = char;
  explicit JsonInputAdapter(JsonInput& input) : input_(&input) {}
  std::char_traits<char>::int_type get_character() { return input_->Get(); }

 private:
  JsonInput* input_;
};

// What ends a number or literal, besides a quote.
constexpr bool EndsToken(char ch) {
  switch (ch) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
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

std::size_t JsonInput::Scan(const char* text, std::size_t size) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t at = 0;
  while (at < size) {
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
        if (++run_ > kExportMaxValueBytes) return at;
        ++at;
        continue;
      }
      // A string's bytes up to its next quote or backslash, at once.
      const char* quote = static_cast<const char*>(std::memchr(text + at, '"', size - at));
      const std::size_t span = (quote ? static_cast<std::size_t>(quote - text) : size) - at;
      const char* backslash = static_cast<const char*>(std::memchr(text + at, '\\', span));
      const std::size_t plain = backslash ? static_cast<std::size_t>(backslash - text) - at : span;
      if (run_ + plain > kExportMaxValueBytes) return at + (kExportMaxValueBytes - run_);
      run_ += plain;
      at += plain;
      if (at == size) break;
      if (text[at] == '"') {
        inString_ = false;
        run_ = 0;
      } else {
        escaped_ = true;
        if (++run_ > kExportMaxValueBytes) return at;
      }
      ++at;
      continue;
    }
    const char ch = text[at];
    if (ch == '"') {
      inString_ = true;
      run_ = 0;
    } else if (EndsToken(ch)) {
      run_ = 0;
    } else if (++run_ > kExportMaxValueBytes) {
      return at;
    }
    ++at;
  }
  return kNone;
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
  if (!text_.Next(text)) {
    stop_ = Stop::ReadFailed;
    return kEnd;
  }
  if (text.empty()) return kEnd;
  blockStart_ = pos_ = text.data();
  blockEnd_ = end_ = text.data() + text.size();
  const std::size_t bound = Scan(text.data(), text.size());
  if (bound != static_cast<std::size_t>(-1)) {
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

bool ParseJsonValue(JsonInput& input, JsonHandler& handler, bool strict) {
  // The JSON parser itself, not basic_json::sax_parse: that one also
  // instantiates the readers of the binary formats (CBOR, MessagePack,
  // ...), which the program would then carry. Through the handlers' virtual
  // interface, so that it is instantiated once.
  nlohmann::detail::parser<nlohmann::json, JsonInputAdapter> parser(JsonInputAdapter(input),
                                                                    nullptr, false, false);
  return parser.sax_parse(&handler, strict);
}

}  // namespace kestrum
