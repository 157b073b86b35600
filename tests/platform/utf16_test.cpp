/*
 * Tests conversion between UTF-8 and UTF-16 across one- to four-byte sequences, and the
 * replacement of malformed input with U+FFFD. It also tests that AppendUtf8 refuses surrogates and
 * values past U+10FFFF, and the text given for status codes.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include "platform/status.h"

namespace platform {
namespace {

TEST(Utf16Test, RoundTripsEveryPlane) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"C:\\m\\a.swf", u"C:\\m\\a.swf"},
      {"/tmp/Filme/\xC3\xA4rger.swf", u"/tmp/Filme/\u00E4rger.swf"},
      {"\xE8\xBD\xAC\xE6\x8D\xA2", u"\u8F6C\u6362"},
      {"\xF0\x9F\x8E\xAC", u"\U0001F3AC"},
  };
  // Each case is converted both ways, so the two conversions must be exact inverses of each other.
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16) << utf8;
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8) << utf8;
  }
}

// Each length of sequence at both of its ends.
TEST(Utf16Test, AppendUtf8WritesEverySequenceLength) {
  // Covers each point where the encoded length changes. For example, 0x7F is the last one-byte
  // value and 0x80 the first two-byte value, and so on up to 0x10FFFF.
  const std::pair<char32_t, std::string> cases[] = {
      {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},          {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, utf8] : cases) {
    std::string out = "a";
    AppendUtf8(out, cp);
    EXPECT_EQ(out, "a" + utf8) << static_cast<unsigned>(cp);
  }
}

TEST(Utf16Test, MalformedInputBecomesReplacementCharacters) {
  // The invalid byte alone becomes one replacement character, and decoding carries on with the
  // next byte.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xE8\xBD"), u"\uFFFD\uFFFD");            // truncated
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");                  // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");              // a surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Utf16Test, AppendsOneCharacterAndRefusesNonCharacters) {
  const std::pair<char32_t, std::string> characters[] = {
      {U'A', "A"}, {U'\u00E4', "\xC3\xA4"}, {U'\u8F6C', "\xE8\xBD\xAC"}, {U'\U0001F3AC', "\xF0\x9F\x8E\xAC"}};
  for (const auto& [c, utf8] : characters) {
    std::string out = "x";
    EXPECT_TRUE(AppendUtf8(out, c));
    EXPECT_EQ(out, "x" + utf8);
  }
  // Surrogate halves and the first value past the Unicode range are refused, and the string is
  // left unchanged.
  for (const char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string out = "x";
    EXPECT_FALSE(AppendUtf8(out, c)) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(out, "x");
  }
}

TEST(StatusTextTest, NamesKnownCodesAndShowsOthers) {
  EXPECT_EQ(StatusText(E_NOTIMPL), "Not implemented");
  EXPECT_EQ(StatusText(E_FAIL), "Unspecified error");
  EXPECT_EQ(StatusText(E_NOINTERFACE), "No such interface supported");
  // An unknown code is shown as its hexadecimal value.
  EXPECT_EQ(StatusText(static_cast<HRESULT>(0x80001234u)), "Error 0x80001234");
  EXPECT_TRUE(Failed(E_FAIL));
  // S_FALSE counts as success even though it differs from S_OK.
  EXPECT_TRUE(Succeeded(S_FALSE));
}

}  // namespace
}  // namespace platform
