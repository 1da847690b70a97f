#include "platform/mbcs.h"

#include "platform/os_services.h"

namespace kestrum {

namespace {
bool IsLeadByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x80 && Os().IsDBCSLeadByte(value);
}
}  // namespace

std::size_t HighCharSizeAt(const char* text, std::size_t pos, std::size_t length) {
  return IsLeadByte(text[pos]) && pos + 1 < length && text[pos + 1] != '\0' ? 2 : 1;
}

bool IsSingleByteChar(char byte) { return !IsLeadByte(byte); }

}  // namespace kestrum
