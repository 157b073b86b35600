/*
 * Checks MakeUniqueTag, which must give eight lowercase hex digits that do not repeat over 1000
 * calls. It also checks Md5Digest against known digests, and DayCountText, which writes a
 * LocalTime as a whole day count with the time of day as a fraction.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pdf/base/unique_tag.h"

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
  // A set of 1000 members means no tag repeated within this run.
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
    // Md5Digest returns the raw digest bytes, which are turned into hex one nibble at a time
    // before comparing.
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
  // The fourth case shows that the UTC offset does not change the fraction: 6 hours is .25. The
  // last case is 86399/86400 of a day.
  for (const Case& c : cases) EXPECT_EQ(c.text, DayCountText(c.time));
}

}  // namespace
}  // namespace pdf
