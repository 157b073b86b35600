/*
 * Table-driven tests of the RunLength, ASCII85 and ASCIIHex decoders. Each decoder runs over a
 * list of named cases covering normal data, truncation and stray input. Each then gets an
 * output-limit check in which a limit one below the decoded size yields an empty string rather
 * than a shortened one.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/base/filters.h"
#include "tests/support/byte_string.h"

namespace pdf {
namespace {

using testsupport::ByteString;

// One named input and its expected decoded bytes; the name feeds SCOPED_TRACE, so a failing
// expectation reports which case broke.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// The cases follow the length-byte rule: L from 0 to 127 copies the next L + 1 bytes, and 129 to
// 255 repeats one byte 257 - L times, so 254 gives 3 copies and 129 gives 128. The truncated cases
// check that a run missing its bytes ends decoding with what was already written.
TEST(RunLengthDecodeData, Cases) {
  const Case cases[] = {
      {"empty", "", ""},
      {"literal run of L + 1 bytes", ByteString({2, 'a', 'b', 'c'}), "abc"},
      {"repeat 257 - L times", ByteString({254, 'x'}), "xxx"},
      {"longest repeat", ByteString({129, 'y'}), std::string(128, 'y')},
      {"longest literal", ByteString({127}) + std::string(128, 'q'), std::string(128, 'q')},
      {"128 ends the data", ByteString({0, 'a', 128, 0, 'b'}), "a"},
      {"literal cut short copies what is there", ByteString({5, 'a', 'b'}), "ab"},
      {"repeat without its byte gives nothing more", ByteString({0, 'a', 200}), "a"},
      {"runs in sequence", ByteString({1, 'a', 'b', 253, 'c', 0, 'd'}), "abccccd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, RunLengthDecodeData(c.input));
  }
}

// Each 129 run gives 257 - 129 = 128 bytes, 256 in all. A limit of exactly 256 passes, while 255
// drops the whole result instead of cutting it.
TEST(RunLengthDecodeData, OutputLimit) {
  const std::string runs = ByteString({129, 'y', 129, 'y'});
  EXPECT_EQ(std::string(256, 'y'), RunLengthDecodeData(runs, 256));
  EXPECT_EQ("", RunLengthDecodeData(runs, 255));
}

// Encodings checked against Python's base64.a85encode.
TEST(ASCII85DecodeData, Cases) {
  const Case cases[] = {
      {"one full group", "9jqo^~>", "Man "},
      {"partial group of k characters gives k - 1 bytes", "9jqo~>", "Man"},
      {"several groups", "87cURD_*#TDfTZ)+T~>", "Hello, world!"},
      {"z is four zero bytes", "z~>", ByteString({0, 0, 0, 0})},
      {"z between groups", "9jqo^z9jqo^~>", "Man " + ByteString({0, 0, 0, 0}) + "Man "},
      {"largest group", "s8W-!~>", ByteString({0xFF, 0xFF, 0xFF, 0xFF})},
      {"low bytes", "!!*-'\"9eu~>", ByteString({0, 1, 2, 3, 4, 5, 6})},
      {"white space and other characters are dropped", "9j qo\n^\t\r~>", "Man "},
      {"a group above 2^32 - 1 gives zeros", "uuuuu~>", ByteString({0, 0, 0, 0})},
      {"a single trailing character gives nothing", "9jqo^9~>", "Man "},
      {"just the end marker", "~>", ""},
      {"no end marker", "9jqo^", ""},
      {"a lone tilde is not an end marker", "9jqo^~", ""},
      {"empty", "", ""},
      {"what follows the end marker is not data", "9jqo^~>9jqo^", "Man "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ASCII85DecodeData(c.input));
  }
}

// Each z stands for four zero bytes, so "zz" needs 8, and a limit of 7 gives nothing.
TEST(ASCII85DecodeData, OutputLimit) {
  EXPECT_EQ(std::string(8, '\0'), ASCII85DecodeData("zz~>", 8));
  EXPECT_EQ("", ASCII85DecodeData("zz~>", 7));
}

TEST(ASCIIHexDecodeData, Cases) {
  const Case cases[] = {
      {"upper case", "48656C6C6F>", "Hello"},
      {"lower case", "48656c6c6f>", "Hello"},
      {"white space is dropped", "48 65\n6C\t6C 6F>", "Hello"},
      {"an odd count gets a final 0", "487>", "Hp"},
      {"no end marker", "4865", "He"},
      {"the end marker ends the data", "41>42", "A"},
      {"a pair that is not hexadecimal gives 0", "41GZ42>", ByteString({0x41, 0x00, 0x42})},
      {"punctuation is dropped", "4-1.4;2", "AB"},
      {"empty", "", ""},
      {"only the end marker", ">", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ASCIIHexDecodeData(c.input));
  }
}

// "4142" decodes to two bytes, so a limit of 2 fits and a limit of 1 empties the result.
TEST(ASCIIHexDecodeData, OutputLimit) {
  EXPECT_EQ("AB", ASCIIHexDecodeData("4142", 2));
  EXPECT_EQ("", ASCIIHexDecodeData("4142", 1));
}

}  // namespace
}  // namespace pdf
