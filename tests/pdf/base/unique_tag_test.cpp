#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pdf/base/unique_tag.h"
#include "pdf/base/utf.h"

namespace pdf {
namespace {

TEST(MakeUniqueTag, EightLowercaseHexDigitsThatDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string tag = MakeUniqueTag();
    ASSERT_EQ(8u, tag.size());
    EXPECT_EQ(std::string::npos, tag.find_first_not_of("0123456789abcdef")) << tag;
    seen.insert(tag);
  }
  EXPECT_EQ(1000u, seen.size());
}

TEST(Md5Digest, KnownDigests) {
  // RFC 1321 test suite.
  struct Case {
    const char* input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    const std::string digest = Md5Digest(c.input);
    std::string hex;
    for (const unsigned char b : digest) {
      hex.push_back("0123456789abcdef"[b >> 4]);
      hex.push_back("0123456789abcdef"[b & 15]);
    }
    EXPECT_EQ(c.hex, hex) << c.input;
  }
}

TEST(DayCountText, DaysSince1899WithTheTimeAsFraction) {
  struct Case {
    platform::LocalTime time;
    const char* text;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0, 0}, "0"},
      {{1900, 1, 1, 0, 0, 0, 0, 0}, "2"},
      {{2025, 12, 15, 12, 0, 0, 0, 0}, "46006.5"},
      {{2024, 1, 31, 6, 0, 0, 0, 3600}, "45322.25"},
      {{2024, 1, 31, 23, 59, 59, 0, 0}, "45322.9999884259"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, DayCountText(c.time));
}

TEST(Utf, ConversionsBothWays) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", u"Producer", "Producer"},
      {"two and three bytes", u"K\u00e4se \u6587", "K\xC3\xA4se \xE6\x96\x87"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"byte-order mark", u"\uFEFF", "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.utf8, Utf16ToUtf8(c.utf16));
    EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8));
  }
}

TEST(Utf, DamagedInputBecomesReplacementCharacters) {
  EXPECT_EQ("a\xEF\xBF\xBD" "b", Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}));
  EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(std::u16string{char16_t(0xDC00)}));
  EXPECT_EQ("\xEF\xBF\xBE", Utf16ToUtf8(u"\uFFFE"));
  EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(u"\uFFFE", true));
  EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(u"\uFDD0", true));
  EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(u"\U0001FFFF", true));
  EXPECT_EQ("\xEF\xBC\x90", Utf16ToUtf8(u"\uFF10", true));  // an ordinary character stays
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"cut sequence at the end", "a\xE6\x96", u"a\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation", "\x80z", u"\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8));
  }
}

}  // namespace
}  // namespace pdf
