#include "check/split_string.h"

#include <string>
#include <vector>

#include "tests/fake_os_test.h"

namespace kestrum::testing::split_string_test {
namespace {

using Pieces = std::vector<std::string>;

Pieces Split(const char* text, const char* delimiters, CStringArray pieces = {}) {
  SplitString(text, pieces, delimiters);
  Pieces result;
  for (int i = 0; i < pieces.GetSize(); ++i) {
    result.emplace_back(pieces[i].GetString(), static_cast<std::size_t>(pieces[i].GetLength()));
  }
  return result;
}

struct SplitCase {
  const char* name;
  const char* text;
  const char* delimiters;
  Pieces expected;
};

class SplitStringTest : public FakeOsTest {};

TEST_F(SplitStringTest, SingleByteCodePage) {
  const SplitCase cases[] = {
      {"empty text appends nothing", "", "\n", {}},
      {"no delimiter: one piece", "abc", "\n", {"abc"}},
      {"three lines", "a\nb\nc", "\n", {"a", "b", "c"}},
      {"empty end after last delimiter is dropped", "a\nb\n", "\n", {"a", "b"}},
      {"lone delimiter: one empty piece", "\n", "\n", {""}},
      {"two delimiters: two empty pieces", "\n\n", "\n", {"", ""}},
      {"empty piece inside", "a\n\nb", "\n", {"a", "", "b"}},
      {"leading delimiter", "\na", "\n", {"", "a"}},
      {"carriage return stays in its piece", "a\r\nb", "\n", {"a\r", "b"}},
      {"several delimiters", "a, b", ", ", {"a", "", "b"}},
      {"empty delimiter set: whole text", "a\nb", "", {"a\nb"}},
      {"text ends at its first NUL", "a\nb\0c\nd", "\n", {"a", "b"}},
      {"high bytes are ordinary characters", "\x81\n\xE0x", "\n", {"\x81", "\xE0x"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiters), c.expected) << c.name;
  }
}

TEST_F(SplitStringTest, KeepsWhatTheArrayAlreadyHolds) {
  CStringArray pieces;
  pieces.Add("old");
  pieces.Add("");
  EXPECT_EQ(Split("a\nb", "\n", pieces), (Pieces{"old", "", "a", "b"}));
}

TEST_F(SplitStringTest, DoubleByteCodePageNeverSplitsACharacter) {
  os.SetCodePage(932);
  const SplitCase cases[] = {
      // 0x95 0x5C is one character although its second byte is a backslash.
      {"second byte with a delimiter's value", "a\x95\\b\\c", "\\", {"a\x95\\b", "c"}},
      {"lead byte before a line feed joins the lines", "a\x81\nb\nc", "\n", {"a\x81\nb", "c"}},
      {"lone lead byte at the end matches nothing", "a\n\x81", "\n\x81", {"a", "\x81"}},
      {"double-byte character in the set does not delimit", "a\x81\n" "b\nc", "\x81\n",
       {"a\x81\nb\nc"}},
      {"single-byte characters after a pair still delimit", "\x95\\\nx", "\n", {"\x95\\", "x"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiters), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kestrum::testing::split_string_test
