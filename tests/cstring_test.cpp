#include "platform/cstring.h"

#include <string>

#include "tests/fake_os_test.h"

namespace kestrum::testing::cstring_test {
namespace {

std::string Bytes(const CString& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.GetLength()));
}

class CStringTest : public FakeOsTest {};

TEST_F(CStringTest, WalksBySingleBytesInASingleByteCodePage) {
  CString text("\xA0 a\rb\r \t\v\f\r\n");
  EXPECT_EQ(text.Remove('\r'), 3);
  EXPECT_EQ(Bytes(text.TrimRight().TrimLeft()), "\xA0 ab");
  EXPECT_EQ(CString("abcabc").Find("ca"), 2);
  EXPECT_EQ(CString("abc").Find("abcd"), -1);
  EXPECT_EQ(CString("x\x82\x40").Find("\x40"), 2);
  EXPECT_TRUE(CString(" \t\v\f\r\n").TrimRight().IsEmpty());
  EXPECT_TRUE(CString(" \t\v\f\r\n").TrimLeft().IsEmpty());
}

TEST_F(CStringTest, NeverTakesASecondByteForACharacterInADoubleBytePage) {
  os.SetCodePage(932);
  struct FindCase {
    const char* text;
    const char* sub;
    int expected;
  };
  const FindCase finds[] = {
      {"x\x82\x40", "\x40", -1},       // 0x40 only as a second byte
      {"x\x82\x40@", "\x40", 3},       // and as a character of its own
      {"\x95\\\\", "\\", 2},           // backslash as a second byte is skipped
      {"ab\x81", "\x81", 2},           // lone lead byte at the end is a character
  };
  for (const FindCase& c : finds) {
    EXPECT_EQ(CString(c.text).Find(c.sub), c.expected) << c.text;
  }

  CString removal("\x81\r\r");
  EXPECT_EQ(removal.Remove('\r'), 1);
  EXPECT_EQ(Bytes(removal), "\x81\r");

  CString trailing("a\x81 ");  // lead byte and space form one character
  EXPECT_EQ(Bytes(trailing.TrimRight()), "a\x81 ");
  CString spaced("a\x81\x40  ");
  EXPECT_EQ(Bytes(spaced.TrimRight()), "a\x81\x40");
}

}  // namespace
}  // namespace kestrum::testing::cstring_test
