// SplitString over any text and delimiter set, in code pages 1252 and 932,
// against the plain reference and the splitter's invariants.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check/split_string.h"
#include "fuzz/reference.h"
#include "tests/fake_os_services.h"

using kestrum::CStringArray;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool doubleByte = (data[0] & 1) != 0;
  const std::size_t delimiterCount = std::min<std::size_t>(data[1] % 8, size - 2);
  const std::string delimiters(reinterpret_cast<const char*>(data + 2), delimiterCount);
  const std::string text(reinterpret_cast<const char*>(data + 2 + delimiterCount),
                         size - 2 - delimiterCount);

  kestrum::testing::FakeOsServices os;
  os.SetCodePage(doubleByte ? 932 : 1252);
  const kestrum::ScopedOsServices installed(os);

  CStringArray pieces;
  pieces.Add("kept");
  kestrum::SplitString(text.c_str(), pieces, delimiters.c_str());

  const auto expected = kestrum::reference::Split(text, delimiters, doubleByte);
  if (pieces.GetSize() != static_cast<int>(expected.size()) + 1 || pieces[0] != "kept") std::abort();
  std::size_t joinedLength = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const kestrum::CString& piece = pieces[static_cast<int>(i) + 1];
    const std::string actual(piece.GetString(), static_cast<std::size_t>(piece.GetLength()));
    if (actual != expected[i]) std::abort();
    joinedLength += actual.size();
  }
  // Pieces and the delimiters between them make up the text up to its NUL:
  // one delimiter after each piece but perhaps the last.
  const std::size_t textLength = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  const std::size_t delimitersFound = textLength - joinedLength;
  if (delimitersFound != expected.size() && delimitersFound + 1 != expected.size()) std::abort();
  return 0;
}
