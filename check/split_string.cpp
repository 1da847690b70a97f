#include "check/split_string.h"

#include <cstring>

#include "platform/mbcs.h"

namespace kestrum {

namespace {
// Whether the one-byte character `ch` is one of the one-byte characters of
// `delimiters`; the set is walked by character like the text.
bool IsDelimiter(char ch, const char* delimiters) {
  if (!IsSingleByteChar(ch)) return false;
  const std::size_t length = std::strlen(delimiters);
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(delimiters, pos, length);
    if (size == 1 && delimiters[pos] == ch) return true;
    pos += size;
  }
  return false;
}
}  // namespace

void SplitString(const char* text, CStringArray& pieces, const char* delimiters) {
  const std::size_t length = std::strlen(text);
  std::size_t pieceStart = 0;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(text, pos, length);
    if (size == 1 && IsDelimiter(text[pos], delimiters)) {
      pieces.Add(CString(text + pieceStart, pos - pieceStart));
      pieceStart = pos + 1;
    }
    pos += size;
  }
  if (pieceStart < length) pieces.Add(CString(text + pieceStart, length - pieceStart));
}

}  // namespace kestrum
