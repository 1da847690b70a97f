#include "platform/cstring.h"

#include <cstring>

#include "platform/mbcs.h"

namespace kestrum {

CString::CString(const char* text) : bytes_(text) {}

CString::CString(const char* bytes, std::size_t length) : bytes_(bytes, length) {}

CString& CString::operator+=(const CString& other) {
  bytes_ += other.bytes_;
  return *this;
}

int CString::Find(const char* sub) const {
  const std::size_t subLength = std::strlen(sub);
  const std::size_t length = bytes_.size();
  // Byte-wise candidates are cheap to find; only those that start a character
  // count, and the walk to them goes over each byte once in all.
  std::size_t boundary = 0;
  for (std::size_t candidate = bytes_.find(sub, 0, subLength); candidate != std::string::npos;
       candidate = bytes_.find(sub, candidate + 1, subLength)) {
    while (boundary < candidate) boundary += CharSizeAt(bytes_.data(), boundary, length);
    if (boundary == candidate) return static_cast<int>(candidate);
  }
  return -1;
}

int CString::Remove(char ch) {
  if (bytes_.find(ch) == std::string::npos) return 0;
  // Compact in place: every kept character moves down over the removed ones.
  const std::size_t length = bytes_.size();
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(bytes_.data(), pos, length);
    if (size != 1 || bytes_[pos] != ch) {
      for (std::size_t i = 0; i < size; ++i) bytes_[kept++] = bytes_[pos + i];
    }
    pos += size;
  }
  const int removed = static_cast<int>(length - kept);
  bytes_.resize(kept);
  return removed;
}

bool IsTrimmedWhiteSpace(char ch) {
  return ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r' || ch == ' ';
}

CString& CString::TrimRight() {
  // Walk forwards, because only a forward walk knows where characters start.
  const std::size_t length = bytes_.size();
  std::size_t trailingFrom = length;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(bytes_.data(), pos, length);
    if (size == 1 && IsTrimmedWhiteSpace(bytes_[pos])) {
      if (trailingFrom == length) trailingFrom = pos;
    } else {
      trailingFrom = length;
    }
    pos += size;
  }
  bytes_.resize(trailingFrom);
  return *this;
}

CString& CString::TrimLeft() {
  // A lead byte is never white space, so stepping byte by byte is exact here.
  std::size_t pos = 0;
  while (pos < bytes_.size() && IsTrimmedWhiteSpace(bytes_[pos])) ++pos;
  bytes_.erase(0, pos);
  return *this;
}

}  // namespace kestrum
