// Conversions between the encodings the console program meets: the ANSI code
// page of registry values and file names, UTF-16 of Windows' wide calls, and
// UTF-8 of what it prints and writes. Every function takes any input: what
// cannot be decoded becomes U+FFFD, so the output is always well formed.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_services.h"

namespace kestrum {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
/// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
/// Whether `text` is UTF-8 throughout.
bool IsValidUtf8(std::string_view text);
/// Bytes in the system's ANSI code page, converted by the system.
std::string AnsiToUtf8(ConsoleServices& services, std::string_view ansi);

}  // namespace kestrum
