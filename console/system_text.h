// What the system says about itself, as UTF-8 text for the console program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console_services.h"

namespace kestrum {

/// A Windows error code and the system's text for it.
struct ErrorInfo {
  long code = 0;
  std::string text;
};

/// As the report's error column and every message give it: "CODE: message".
std::string ErrorText(const ErrorInfo& error);

/// The code and the system's text for it, without the text's line end.
ErrorInfo SystemErrorInfo(ConsoleServices& services, win::DWORD code);
/// What failed and why, for a message about a file: "could not be read
/// (5: Access is denied.)."
std::string SystemFailure(ConsoleServices& services, const char* what, win::DWORD code);
/// The computer's NetBIOS name; empty when the system does not tell it.
std::string ComputerName(ConsoleServices& services);
/// The current time in UTC as ISO 8601, to the second: 2026-12-16T09:30:00Z.
std::string UtcTime(ConsoleServices& services);
/// Writes the last `digits` decimal digits of `value` into `text`, the last
/// of them at `end`. Numbers are written by hand: the C library's formatter
/// is a large part of a program this small.
void PutDigits(std::string& text, std::size_t end, std::uint64_t value, std::size_t digits);

}  // namespace kestrum
