#include "platform/mbcs.h"

#include "platform/os_services.h"

namespace kestrum {

namespace {
// Every double-byte code page has its lead bytes at 0x81 or above, so ASCII
// never needs to ask the operating system.
bool IsLeadByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x80 && Os().IsDBCSLeadByte(value);
}
}  // namespace

std::size_t CharSizeAt(const char* text, std::size_t pos, std::size_t length) {
  if (IsLeadByte(text[pos]) && pos + 1 < length && text[pos + 1] != '\0') return 2;
  return 1;
}

bool IsSingleByteChar(char byte) { return !IsLeadByte(byte); }

}  // namespace kestrum
