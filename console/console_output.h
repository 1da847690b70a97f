// Text to standard output or error as Windows' own tools write it: through
// the console's Unicode call on a console, so that any script shows right,
// and as UTF-8 bytes into a pipe or a file.
#pragma once

#include <string_view>

#include "platform/console_services.h"

namespace kestrum {

/// Writes UTF-8 `text` to the standard handle `which` (STD_OUTPUT_HANDLE or
/// STD_ERROR_HANDLE). False when it could not all be written.
bool WriteStd(ConsoleServices& services, win::DWORD which, std::string_view text);

}  // namespace kestrum
