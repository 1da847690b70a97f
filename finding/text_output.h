// The answer in words, for a person reading a console.
#pragma once

#include <string>

#include "finding/finding.h"

namespace kestrum {

/// The answer and what to do, then the computer, the files and, as they
/// apply, the line that matched and the error. Lines end in CRLF.
std::string FormatText(const Finding& finding);

}  // namespace kestrum
