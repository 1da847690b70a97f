// JSON strings for the console program's one-line JSON outputs.
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

/// A JSON string literal of `text`, quotes included; bytes that are not
/// UTF-8 become U+FFFD, so the literal is always valid.
std::string JsonString(std::string_view text);

}  // namespace kestrum
