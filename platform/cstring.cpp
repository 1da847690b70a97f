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
  if (subLength > length) return -1;
  for (std::size_t pos = 0; pos + subLength <= length;
       pos += CharSizeAt(bytes_.data(), pos, length)) {
    if (bytes_.compare(pos, subLength, sub, subLength) == 0) return static_cast<int>(pos);
  }
  return -1;
}

int CString::Remove(char ch) {
  std::string kept;
  kept.reserve(bytes_.size());
  int removed = 0;
  const std::size_t length = bytes_.size();
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t size = CharSizeAt(bytes_.data(), pos, length);
    if (size == 1 && bytes_[pos] == ch) {
      ++removed;
    } else {
      kept.append(bytes_, pos, size);
    }
    pos += size;
  }
  bytes_.swap(kept);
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
