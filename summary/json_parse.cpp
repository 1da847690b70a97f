#include "summary/json_input.h"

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

}  // namespace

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
