#include "console/computer_names.h"

#include <algorithm>

namespace kestrum {

namespace {

char Fold(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Windows opens the device whatever extension follows, and drops spaces
// before the dot.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    base.remove_suffix(1);
    return SameName(base, "COM") || SameName(base, "LPT");
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameName(base, device)) return true;
  }
  return false;
}

}  // namespace

std::string AsciiUpper(std::string text) {
  for (char& ch : text) ch = Fold(ch);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

void AssignComputerKey(std::string& key, std::string_view name) {
  std::size_t length = 0;
  while (length < name.size() && name[length] != '.') ++length;
  key.resize(length);
  for (std::size_t i = 0; i < length; ++i) key[i] = Fold(name[i]);
}

std::string ComputerKey(std::string_view name) {
  std::string key;
  AssignComputerKey(key, name);
  return key;
}

bool IsComputerName(std::string_view stem) { return stem.find('.') == std::string_view::npos; }

bool UsableFileName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  if (IsDeviceName(name)) return false;
  for (const char ch : name) {
    if (static_cast<unsigned char>(ch) < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace kestrum
