// Character steps in the ANSI code page: a lead byte and the byte after it
// are one character, and that second byte is never a character of its own.
#pragma once

#include <cstddef>

namespace kestrum {

/// For a byte of 0x80 or above at `pos`: 2 when it is a lead byte followed by
/// a byte that is not NUL, else 1.
std::size_t HighCharSizeAt(const char* text, std::size_t pos, std::size_t length);

/// Bytes in the character that starts at `pos` of a text of `length` bytes.
/// Every code page's lead bytes lie at 0x80 or above, so ASCII never asks the
/// operating system: the walks over a text stay cheap.
inline std::size_t CharSizeAt(const char* text, std::size_t pos, std::size_t length) {
  return static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : HighCharSizeAt(text, pos, length);
}

/// Whether `byte` stands as a character of its own: a text's character of
/// one byte can equal it, while no double-byte character ever does.
bool IsSingleByteChar(char byte);

}  // namespace kestrum
