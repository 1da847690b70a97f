// Configuration Manager's ScriptOutput: ConvertTo-Json of what the script
// wrote, cut to 4 KB.
#pragma once

#include <string>
#include <string_view>

namespace kestrum {

/// The output as text: a JSON string as its text, an array of strings (one
/// a line) joined with "\n"; anything else, JSON that is not valid (cut
/// short) among it, as it is, so that the line's reader finds it cut.
std::string ScriptOutputText(std::string_view json);

}  // namespace kestrum
