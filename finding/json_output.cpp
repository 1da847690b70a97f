#include "finding/json_output.h"

#include "console/json_string.h"

namespace kestrum {

namespace {

std::string JsonOptional(const std::optional<std::string>& text) {
  return text ? JsonString(*text) : "null";
}

}  // namespace

std::string FormatJson(const Finding& finding) {
  const std::optional<bool> impacted = Impacted(finding.answer);
  std::string error = "null";
  if (finding.error) {
    error = "{\"code\":" + std::to_string(finding.error->code) +
            ",\"message\":" + JsonString(finding.error->text) + "}";
  }
  return "{\"tool\":\"kestrum\""
         ",\"version\":" +
         JsonString(finding.version) + ",\"computer\":" + JsonString(finding.computer) +
         ",\"time\":" + JsonString(finding.time) +
         ",\"answer\":" + JsonString(AnswerName(finding.answer)) +
         ",\"impacted\":" + (impacted ? (*impacted ? "true" : "false") : "null") +
         ",\"exitCode\":" + std::to_string(finding.exitCode) +
         ",\"enginePath\":" + JsonOptional(finding.enginePath) +
         ",\"layoutFile\":" + JsonOptional(finding.layoutFile) +
         ",\"matchedLine\":" + JsonOptional(finding.matchedLine) + ",\"error\":" + error + "}";
}

}  // namespace kestrum
