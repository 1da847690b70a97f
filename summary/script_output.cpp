#include "summary/script_output.h"

#include <nlohmann/json.hpp>

namespace kestrum {

namespace {

// Takes a string, or an array of strings, and stops at anything else.
class LinesHandler {
 public:
  using Json = nlohmann::json;

  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(Json::number_integer_t) { return false; }
  bool number_unsigned(Json::number_unsigned_t) { return false; }
  bool number_float(Json::number_float_t, const std::string&) { return false; }
  bool binary(Json::binary_t&) { return false; }
  bool string(std::string& line) {
    if (lines_++ > 0) text_ += '\n';
    text_ += line;
    return true;
  }
  bool start_object(std::size_t) { return false; }
  bool key(std::string&) { return false; }
  bool end_object() { return false; }
  bool start_array(std::size_t) {
    if (inArray_ || lines_ > 0) return false;
    inArray_ = true;
    return true;
  }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  std::string& text() { return text_; }

 private:
  std::string text_;
  std::size_t lines_ = 0;
  bool inArray_ = false;
};

}  // namespace

std::string ScriptOutputText(std::string_view json) {
  using Input = nlohmann::detail::iterator_input_adapter<const char*>;
  LinesHandler handler;
  // The JSON parser itself, as the Graph reader uses it (see there).
  nlohmann::detail::parser<nlohmann::json, Input> parser(
      Input(json.data(), json.data() + json.size()), nullptr, false, false);
  if (!parser.sax_parse(&handler, true)) return std::string(json);
  return std::move(handler.text());
}

}  // namespace kestrum
