#include "summary/script_output.h"

#include "summary/json_input.h"

namespace kestrum {

namespace {

// Takes a string, or an array of strings, and stops at anything else.
class LinesHandler final : public JsonHandler {
 public:
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number(std::string_view) override { return false; }
  bool string(std::string& line) override {
    if (lines_++ > 0) text_ += '\n';
    text_ += line;
    return true;
  }
  bool start_object() override { return false; }
  bool key(std::string&) override { return false; }
  bool end_object() override { return false; }
  bool start_array() override {
    if (inArray_ || lines_ > 0) return false;
    inArray_ = true;
    return true;
  }
  bool end_array() override { return true; }
  bool parse_error() override { return false; }

  std::string& text() { return text_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
  bool inArray_ = false;
};

// The field as the parser's only block.
class FieldText final : public TextBlocks {
 public:
  explicit FieldText(std::string_view text) : text_(text) {}
  bool Next(std::string_view& text) override {
    text = text_;
    text_ = {};
    return true;
  }

 private:
  std::string_view text_;
};

}  // namespace

std::string ScriptOutputText(std::string_view json) {
  FieldText field(json);
  JsonInput input(field);
  LinesHandler handler;
  if (!ParseJsonValue(input, handler, true)) return std::string(json);
  return std::move(handler.text());
}

}  // namespace kestrum
