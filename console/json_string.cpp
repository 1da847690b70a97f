#include "console/json_string.h"

#include "platform/text_encoding.h"

namespace kestrum {

std::string JsonString(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out = "\"";
  for (const char ch : valid) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          // By hand, not snprintf: the C library's formatter would double
          // the size of the console program for this one line.
          const char escape[] = {'\\', 'u', '0', '0', "01"[ch >> 4], "0123456789abcdef"[ch & 15]};
          out.append(escape, sizeof escape);
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace kestrum
