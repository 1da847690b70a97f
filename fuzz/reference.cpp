#include "fuzz/reference.h"

#include "check/cd_module_list.h"

namespace kestrum::reference {

bool IsLeadByte(unsigned char byte, bool doubleByte) {
  return doubleByte && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

std::vector<std::string> Characters(const std::string& text, bool doubleByte) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t size =
        IsLeadByte(static_cast<unsigned char>(text[i]), doubleByte) && i + 1 < text.size() ? 2 : 1;
    characters.push_back(text.substr(i, size));
    i += size;
  }
  return characters;
}

namespace {
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool IsOneByteCharacter(const std::string& character, bool doubleByte) {
  return character.size() == 1 && !IsLeadByte(static_cast<unsigned char>(character[0]), doubleByte);
}
}  // namespace

std::vector<std::string> Split(const std::string& text, const std::string& delimiters,
                               bool doubleByte) {
  std::string set;
  for (const std::string& c : Characters(UpToNul(delimiters), doubleByte)) {
    if (IsOneByteCharacter(c, doubleByte)) set += c;
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (const std::string& c : Characters(UpToNul(text), doubleByte)) {
    if (IsOneByteCharacter(c, doubleByte) && set.find(c[0]) != std::string::npos) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

int CheckContent(const std::string& layoutBytes, bool doubleByte) {
  const std::string list = kCdModuleList;
  const std::string examined = layoutBytes.substr(0, 4096);
  for (const std::string& line : Split(examined, "\n", doubleByte)) {
    std::vector<std::string> kept;
    for (const std::string& c : Characters(line, doubleByte)) {
      if (c != "\r") kept.push_back(c);
    }
    const auto white = [](const std::string& c) {
      return c == "\t" || c == "\n" || c == "\v" || c == "\f" || c == "\r" || c == " ";
    };
    std::size_t begin = 0;
    std::size_t end = kept.size();
    while (end > begin && white(kept[end - 1])) --end;
    while (begin < end && white(kept[begin])) ++begin;
    std::string normalised;
    for (std::size_t i = begin; i < end; ++i) normalised += kept[i];
    if (!normalised.empty() && list.find(normalised) != std::string::npos) return 1;
  }
  return 2;
}

}  // namespace kestrum::reference
