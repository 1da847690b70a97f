// Building output text: one call appends many parts, where a chain of +
// would make a temporary string at every step (and the code to free each).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrum {

void Append(std::string& out, std::initializer_list<std::string_view> parts);

}  // namespace kestrum
