// An export's text as the JSON parser's input, pulled block by block. A token (a string between its
// quotes, escapes counted as written, or a number or literal) that grows past kExportMaxValueBytes
// ends the input where it passes the bound, before the parser buffers it, so that memory stays
// within a block and that bound. Lines are counted for the reasons, the same whatever the blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "summary/export_text.h"

namespace kestrum {

class JsonInput {
 public:
  enum class Stop { None, TooLong, ReadFailed };

  explicit JsonInput(TextBlocks& text) : text_(text) {}
  JsonInput(const JsonInput&) = delete;
  JsonInput& operator=(const JsonInput&) = delete;

  /// The next byte, or std::char_traits<char>::eof() at the end or a stop.
  int Get() {
    if (pos_ != end_) return static_cast<unsigned char>(*pos_++);
    return Refill();
  }
  /// Past blanks (JSON's whitespace); false when the text ends first.
  bool SkipBlanks();
  /// Why the input ended early, if it did.
  Stop stop() const { return stop_; }
  /// The line (from 1) of the last byte read.
  std::size_t Line() const;

 private:
  static constexpr std::size_t kNoBound = static_cast<std::size_t>(-1);
  int Refill();
  // `text` into compact_, each run of blanks outside strings made short;
  // its size, and in `bound` where a token first passes the bound (the
  // text ends there), else kNoBound.
  std::size_t Compact(const char* text, std::size_t size, std::size_t& bound);

  TextBlocks& text_;
  const char* blockStart_ = nullptr;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;  // the block's end, or the bound's byte
  const char* blockEnd_ = nullptr;
  bool bounded_ = false;  // end_ is the bound's byte
  Stop stop_ = Stop::None;
  std::size_t linesBefore_ = 0;  // line ends in the blocks before
  bool lastBeforeWasLineEnd_ = false;
  std::string compact_;
  // The scan, carried across blocks.
  bool blanks_ = false;        // in a run of blanks
  bool blankLineEnd_ = false;  // that has a line end
  bool inString_ = false;
  bool escaped_ = false;
  std::size_t run_ = 0;
};

/// What a JSON value's parse hands on, event by event; false from any stops
/// the parse. Numbers come as written: no reader here needs one's value but
/// as text or a small count.
class JsonHandler {
 public:
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool number(std::string_view text) = 0;
  virtual bool string(std::string& text) = 0;
  virtual bool start_object() = 0;
  virtual bool key(std::string& name) = 0;
  virtual bool end_object() = 0;
  virtual bool start_array() = 0;
  virtual bool end_array() = 0;
  /// The text is not valid JSON (or not UTF-8) where the input stands.
  virtual bool parse_error() = 0;

 protected:
  ~JsonHandler() = default;
};

/// Parses one JSON value from `input` into `handler`, leaving the input
/// just past it; with `strict`, nothing but blanks may follow. False when
/// the handler stopped it or it is not valid JSON (handler.parse_error was
/// told). Every reader of JSON here parses through this one function, so
/// that the program holds one copy of the parser.
bool ParseJsonValue(JsonInput& input, JsonHandler& handler, bool strict);

}  // namespace kestrum
