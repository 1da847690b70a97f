// The answer as one JSON object on one line. Its keys, their order and the
// answer names are an interface that scripts rely on: never reword them.
#pragma once

#include <string>
#include <string_view>

#include "finding/finding.h"

namespace kestrum {

/// The finding as a JSON object, without a line end.
std::string FormatJson(const Finding& finding);

}  // namespace kestrum
