#include "cli/json_output.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace kestrum {

namespace {

std::string JsonOptional(const std::optional<std::string>& text) {
  return text ? JsonString(*text) : "null";
}

}  // namespace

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
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string FormatJson(const Finding& finding) {
  const std::optional<bool> impacted = Impacted(finding.answer);
  std::string error = "null";
  if (finding.error) {
    error = "{\"code\":" + std::to_string(finding.error->code) +
            ",\"message\":" + JsonString(finding.error->text) + "}";
  }
  return "{\"tool\":\"kestrum\""
         ",\"version\":" + JsonString(finding.version) +
         ",\"computer\":" + JsonString(finding.computer) +
         ",\"time\":" + JsonString(finding.time) +
         ",\"answer\":" + JsonString(AnswerName(finding.answer)) +
         ",\"impacted\":" + (impacted ? (*impacted ? "true" : "false") : "null") +
         ",\"exitCode\":" + std::to_string(finding.exitCode) +
         ",\"enginePath\":" + JsonOptional(finding.enginePath) +
         ",\"layoutFile\":" + JsonOptional(finding.layoutFile) +
         ",\"matchedLine\":" + JsonOptional(finding.matchedLine) +
         ",\"error\":" + error + "}";
}

}  // namespace kestrum
