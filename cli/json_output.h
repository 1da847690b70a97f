// The answer as one JSON object on one line. Its keys, their order and the
// answer names are an interface that scripts rely on: never reword them.
#pragma once

#include <string>
#include <string_view>

#include "cli/finding.h"

namespace kestrum {

/// A JSON string literal of `text`, quotes included; bytes that are not
/// UTF-8 become U+FFFD, so the literal is always valid.
std::string JsonString(std::string_view text);

/// The finding as a JSON object, without a line end.
std::string FormatJson(const Finding& finding);

}  // namespace kestrum
