#pragma once

#include "platform/cstring_array.h"

namespace kestrum {

/// Appends to `pieces` the pieces of `text` (up to its first NUL) between
/// the characters of `delimiters`. Every piece before a delimiter is appended,
/// empty or not; the piece after the last one only when it is not empty.
/// Only characters of one byte delimit: a double-byte character never does,
/// whether in `text` or in `delimiters`.
void SplitString(const char* text, CStringArray& pieces, const char* delimiters);

}  // namespace kestrum
