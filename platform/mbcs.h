// Character steps in the ANSI code page: a lead byte and the byte after it
// are one character, and that second byte is never a character of its own.
#pragma once

#include <cstddef>

namespace kestrum {

/// Bytes in the character that starts at `pos` of a text of `length` bytes:
/// 2 for a lead byte followed by a byte that is not NUL, else 1.
std::size_t CharSizeAt(const char* text, std::size_t pos, std::size_t length);

/// Whether `byte` stands as a character of its own: a text's character of
/// one byte can equal it, while no double-byte character ever does.
bool IsSingleByteChar(char byte);

}  // namespace kestrum
