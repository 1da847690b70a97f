#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include "tests/fake_console_services.h"

namespace kestrum::testing::text_encoding_test {
namespace {

TEST(TextEncodingTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"ASCII", "abc", "abc"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80" "b", "a" + fffd + "b"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short at the end", "x\xE2\x82", "x" + fffd + fffd},
      {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.name;
}

TEST(TextEncodingTest, Utf16RoundTripsAndUnpairedSurrogatesAreReplaced) {
  const std::u16string text = u"C:\\\u65E5\u672C\\\U0001F600.csv";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(u"x" + std::u16string(1, char16_t(0xDC00))), "x\xEF\xBF\xBD");
}

TEST(TextEncodingTest, AnsiGoesThroughTheSystemsCodePage) {
  FakeConsoleServices console;
  console.codePage = 932;
  // A double-byte folder name whose second byte is a backslash's value.
  EXPECT_EQ(AnsiToUtf8(console, "C:\\\x93\xFA\x96\x7B\\\x95\x5C.lyt"),
            "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xE8\xA1\xA8.lyt");
  console.codePage = 1252;
  EXPECT_EQ(AnsiToUtf8(console, "\x80 caf\xE9"), "\xE2\x82\xAC caf\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8(console, ""), "");
}

}  // namespace
}  // namespace kestrum::testing::text_encoding_test
