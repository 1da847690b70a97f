#include <rapidjson/reader.h>

#include "summary/json_input.h"

namespace kestrum {

namespace {

// What RapidJSON's reader reads through: the input, one byte looked ahead.
// A NUL byte reads as the end, which the parser then finds short.
class JsonStream {
 public:
  using Ch = char;
  explicit JsonStream(JsonInput& input) : input_(input) {}
  Ch Peek() {
    if (!looked_) {
      next_ = input_.Get();
      looked_ = true;
    }
    return next_ == std::char_traits<char>::eof() ? '\0' : static_cast<Ch>(next_);
  }
  Ch Take() {
    const Ch ch = Peek();
    looked_ = false;
    ++taken_;
    return ch;
  }
  std::size_t Tell() const { return taken_; }
  // Only an in-place parse writes to its stream.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  JsonInput& input_;
  int next_ = 0;
  bool looked_ = false;
  std::size_t taken_ = 0;
};

// RapidJSON's events to the readers' handler.
class Events {
 public:
  explicit Events(JsonHandler& handler) : handler_(handler) {}
  bool Null() { return handler_.null(); }
  bool Bool(bool value) { return handler_.boolean(value); }
  // Numbers come as their text (kParseNumbersAsStringsFlag): these are never called.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return handler_.number(std::string_view(text, length));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    text_.assign(text, length);
    return handler_.string(text_);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    text_.assign(text, length);
    return handler_.key(text_);
  }
  bool StartObject() { return handler_.start_object(); }
  bool EndObject(rapidjson::SizeType) { return handler_.end_object(); }
  bool StartArray() { return handler_.start_array(); }
  bool EndArray(rapidjson::SizeType) { return handler_.end_array(); }

 private:
  JsonHandler& handler_;
  std::string text_;
};

}  // namespace

bool ParseJsonValue(JsonInput& input, JsonHandler& handler, bool strict) {
  // RapidJSON's reader: it parses numbers itself (none is converted here)
  // and throws nothing, so that the program carries neither the C
  // library's number conversions nor its formatting; one set of flags, so
  // that it is instantiated once. It stops just past the value.
  constexpr unsigned kFlags = rapidjson::kParseStopWhenDoneFlag |
                              rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseValidateEncodingFlag;
  JsonStream stream(input);
  Events events(handler);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, events);
  if (parsed.IsError()) {
    // The handler's own stop is not a fault of the text.
    if (parsed.Code() != rapidjson::kParseErrorTermination) handler.parse_error();
    return false;
  }
  if (strict && input.SkipBlanks()) {
    handler.parse_error();
    return false;
  }
  return true;
}

}  // namespace kestrum
