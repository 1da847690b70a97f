// Byte string in the ANSI code page. Every operation that walks the text
// advances by whole characters of the code page (see mbcs.h); comparisons
// are byte-exact and case-sensitive.
#pragma once

#include <string>

namespace kestrum {

class CString {
 public:
  CString() = default;
  /// The bytes of `text` up to its first NUL.
  CString(const char* text);  // NOLINT(google-explicit-constructor): used like a literal
  /// Exactly `length` bytes, NUL bytes included.
  CString(const char* bytes, std::size_t length);

  int GetLength() const { return static_cast<int>(bytes_.size()); }
  bool IsEmpty() const { return bytes_.empty(); }
  /// The text as a NUL-terminated string; it ends early at an inner NUL.
  const char* GetString() const { return bytes_.c_str(); }
  operator const char*() const { return bytes_.c_str(); }  // NOLINT: the class library's conversion

  CString& operator+=(const CString& other);
  friend CString operator+(CString left, const CString& right) { return left += right; }
  friend bool operator==(const CString& left, const CString& right) {
    return left.bytes_ == right.bytes_;
  }
  friend bool operator!=(const CString& left, const CString& right) { return !(left == right); }
  friend bool operator==(const CString& left, const char* right) { return left.bytes_ == right; }
  friend bool operator!=(const CString& left, const char* right) { return !(left == right); }

  /// Byte position of the first occurrence of `sub` (up to its NUL) that
  /// starts at a character boundary, or -1. An empty `sub` is found at 0.
  int Find(const char* sub) const;
  /// Removes every one-byte character equal to `ch`; returns how many.
  int Remove(char ch);
  /// Trim white space: TAB, LF, VT, FF, CR and space, nothing else.
  CString& TrimRight();
  CString& TrimLeft();

 private:
  std::string bytes_;
};

/// The six characters that trimming removes.
bool IsTrimmedWhiteSpace(char ch);

}  // namespace kestrum
