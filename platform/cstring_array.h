// Growable array of strings, read by index.
#pragma once

#include <vector>

#include "platform/cstring.h"

namespace kestrum {

class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(elements_.size()); }
  const CString& GetAt(int index) const { return elements_.at(static_cast<std::size_t>(index)); }
  const CString& operator[](int index) const { return GetAt(index); }
  /// Appends a copy; returns its index.
  int Add(const CString& element) {
    elements_.push_back(element);
    return GetSize() - 1;
  }

 private:
  std::vector<CString> elements_;
};

}  // namespace kestrum
