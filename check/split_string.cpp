#include "check/split_string.h"

#include <array>
#include <cstring>

#include "platform/mbcs.h"

namespace kestrum {

namespace {
// The one-byte characters of `delimiters`, looked up by byte value. The set
// is walked by character like the text, so a double-byte character in it
// delimits nothing.
std::array<bool, 256> DelimiterTable(const char* delimiters) {
  std::array<bool, 256> table{};
  const std::size_t length = std::strlen(delimiters);
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(delimiters, pos, length);
    if (size == 1 && IsSingleByteChar(delimiters[pos])) {
      table[static_cast<unsigned char>(delimiters[pos])] = true;
    }
    pos += size;
  }
  return table;
}
}  // namespace

void SplitString(const char* text, CStringArray& pieces, const char* delimiters) {
  const std::array<bool, 256> isDelimiter = DelimiterTable(delimiters);
  const std::size_t length = std::strlen(text);
  std::size_t pieceStart = 0;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(text, pos, length);
    // Lead bytes are never in the table, so a lone one at the end delimits nothing.
    if (size == 1 && isDelimiter[static_cast<unsigned char>(text[pos])]) {
      pieces.Add(CString(text + pieceStart, pos - pieceStart));
      pieceStart = pos + 1;
    }
    pos += size;
  }
  if (pieceStart < length) pieces.Add(CString(text + pieceStart, length - pieceStart));
}

}  // namespace kestrum
