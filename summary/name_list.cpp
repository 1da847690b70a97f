#include "summary/name_list.h"

#include <set>

#include "console/shared_file.h"
#include "platform/text_encoding.h"
#include "report/report_format.h"
#include "summary/computer_index.h"

namespace kestrum {

namespace {

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  if (bytes.size() % 2 != 0) units += u'\uFFFD';  // a last byte without its pair
  return units;
}

std::string AsUtf8(ConsoleServices& services, std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(Utf16Units(bytes.substr(2), false));
  if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(Utf16Units(bytes.substr(2), true));
  if (bytes.substr(0, 3) == kUtf8ByteOrderMark) return ValidUtf8(bytes.substr(3));
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return AnsiToUtf8(services, bytes);
}

}  // namespace

std::vector<std::string> DecodeNameList(ConsoleServices& services, std::string_view bytes) {
  const std::string text = AsUtf8(services, bytes);
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view name(text.data() + start, end - start);
    start = end + 1;
    const auto first = name.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    name = name.substr(first, name.find_last_not_of(" \t\r") - first + 1);
    const std::string key = ComputerKey(name);
    if (!key.empty() && seen.insert(key).second) names.emplace_back(name);
  }
  return names;
}

NameListOutcome ReadNameList(ConsoleServices& services, const std::string& path) {
  NameListOutcome outcome;
  const SharedRead read = ReadSharedFile(services, path, kNameListMaxBytes);
  if (!read.error.empty()) {
    outcome.message = "the list '" + path + "' " + read.error;
    return outcome;
  }
  if (read.more) {
    outcome.message = "the list '" + path + "' is larger than " +
                      std::to_string(kNameListMaxBytes >> 20) + " MiB; it was not read.";
    return outcome;
  }
  outcome.names = DecodeNameList(services, read.bytes);
  return outcome;
}

}  // namespace kestrum
