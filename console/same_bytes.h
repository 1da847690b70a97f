// Equality of two byte strings, eight bytes at a time and inline: the
// summary compares fields of every row, and the C library's memcmp is a
// call (a byte at a time in some runtimes) for what are mostly short texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrum {

inline bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  std::size_t left = a.size();
  for (; left >= 8; left -= 8, x += 8, y += 8) {
    std::uint64_t p, q;
    std::memcpy(&p, x, 8);
    std::memcpy(&q, y, 8);
    if (p != q) return false;
  }
  for (; left > 0; --left, ++x, ++y) {
    if (*x != *y) return false;
  }
  return true;
}

}  // namespace kestrum
