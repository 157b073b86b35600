/*
 * Checks UndoPredictor, which reverses the PNG predictors (10 to 15) and the TIFF predictor (2)
 * row by row, as set by the Predictor, Colors, BitsPerComponent and Columns fields of
 * DecodeParams. Two tables of cases go through the same loop, and SCOPED_TRACE names the case that
 * fails. Parameters that are refused, and output beyond a given limit, both give an empty string
 * instead of partial rows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "tests/support/byte_string.h"

namespace pdf {
namespace {

using testsupport::ByteString;

// Fills only the four fields the predictor reads and leaves every other field of DecodeParams at
// its default.
DecodeParams Params(int predictor, int colors, int bits, int columns) {
  DecodeParams params;
  params.Predictor = predictor;
  params.Colors = colors;
  params.BitsPerComponent = bits;
  params.Columns = columns;
  return params;
}

// One row of a table: a label for the failure trace, the parameters, the encoded input and the
// bytes UndoPredictor must return.
struct Case {
  const char* name;
  DecodeParams params;
  std::string input;
  std::string expected;
};

// Rows worked out by hand from the PNG and TIFF filter definitions.
TEST(UndoPredictor, HandComputedRows) {
  // In the first case, 3 colours of 8 bits over 4 columns make 12 bytes a row, and PNG puts a
  // filter-type byte in front, so the input has rows of 13. Row one has type 1 (Sub) and data
  // 1,2,3 followed by ones, so each byte adds the byte 3 places back: 1,2,3,2,3,4 and so on. Row
  // two has type 2 (Up) and all ones, so it adds 1 to each byte of row one.
  const Case cases[] = {
      {"PNG Sub then Up, 4 RGB pixels: rows of 13 give 12", Params(12, 3, 8, 4),
       ByteString({1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
       ByteString({1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6, 2, 3, 4, 3, 4, 5, 4, 5, 6, 5, 6, 7})},
      {"PNG None", Params(10, 1, 8, 2), ByteString({0, 7, 9}), ByteString({7, 9})},
      {"PNG Up on the first row changes nothing", Params(11, 1, 8, 2), ByteString({2, 7, 9}), ByteString({7, 9})},
      {"PNG Sub wraps modulo 256", Params(11, 1, 8, 2), ByteString({1, 200, 100}), ByteString({200, 44})},
      {"PNG Average", Params(13, 1, 8, 2), ByteString({0, 10, 20, 3, 5, 5}), ByteString({10, 20, 10, 20})},
      {"PNG Paeth below a row", Params(14, 1, 8, 2), ByteString({0, 10, 20, 4, 1, 1}), ByteString({10, 20, 11, 21})},
      // Second byte: left 0, above 3, upper left 1: above and upper left tie
      // as nearest, and the tie goes to above.
      {"PNG Paeth tie prefers the byte above", Params(14, 1, 8, 2), ByteString({0, 1, 3, 4, 255, 5}),
       ByteString({1, 3, 0, 8})},
      {"PNG Paeth on the first row is Sub", Params(15, 1, 8, 2), ByteString({4, 5, 3}), ByteString({5, 8})},
      {"PNG unknown filter type leaves the row", Params(10, 1, 8, 2), ByteString({7, 1, 2}), ByteString({1, 2})},
      {"PNG short last row is padded with zeros", Params(10, 1, 8, 2), ByteString({0, 5, 6, 2, 1}),
       ByteString({5, 6, 6, 6})},
      {"PNG 12-bit pixels look back 2 bytes", Params(10, 3, 4, 2), ByteString({1, 0x12, 0x34, 0x01}),
       ByteString({0x12, 0x34, 0x13})},
      {"PNG 16-bit grey looks back 2 bytes", Params(10, 1, 16, 2), ByteString({1, 1, 2, 1, 1}), ByteString({1, 2, 2, 3})},
      {"PNG sub-byte pixels look back 1 byte", Params(10, 1, 1, 16), ByteString({1, 0x0F, 0x01}), ByteString({0x0F, 0x10})},
      {"TIFF 8-bit RGB", Params(2, 3, 8, 2), ByteString({10, 20, 30, 1, 2, 3}), ByteString({10, 20, 30, 11, 22, 33})},
      {"TIFF 8-bit, each row starts afresh", Params(2, 1, 8, 2), ByteString({5, 1, 6, 1}), ByteString({5, 6, 6, 7})},
      {"TIFF 1-bit", Params(2, 1, 1, 8), ByteString({0x80, 0xC0}), ByteString({0xFF, 0x80})},
      {"TIFF 1-bit keeps the padding bits", Params(2, 1, 1, 3), ByteString({0xA5}), ByteString({0xC5})},
      {"TIFF 2-bit, two colours", Params(2, 2, 2, 2), ByteString({0x6D}), ByteString({0x63})},
      {"TIFF 4-bit", Params(2, 1, 4, 3), ByteString({0x12, 0x30}), ByteString({0x13, 0x60})},
      {"TIFF 16-bit samples are big-endian", Params(2, 1, 16, 2), ByteString({0x00, 0xFF, 0x00, 0x02}),
       ByteString({0x00, 0xFF, 0x01, 0x01})},
      {"TIFF 16-bit wraps modulo 65536", Params(2, 1, 16, 2), ByteString({0xFF, 0xFF, 0x00, 0x02}),
       ByteString({0xFF, 0xFF, 0x00, 0x01})},
      {"TIFF short last row padded", Params(2, 1, 8, 3), ByteString({1, 1, 1, 4}), ByteString({1, 2, 3, 4, 4, 4})},
      {"no predictor: rows unchanged, last row padded", Params(1, 1, 8, 3), ByteString({1, 2, 3, 4}),
       ByteString({1, 2, 3, 4, 0, 0})},
      {"predictors 3 to 9 are no predictor", Params(5, 1, 8, 2), ByteString({1, 2, 3, 4}), ByteString({1, 2, 3, 4})},
  };
  // Each result is compared whole, so a wrong length fails just as a wrong byte does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, UndoPredictor(c.input, c.params));
  }
}

// Empty input and parameters the predictor cannot honour all expect an empty string, with no
// partial rows.
TEST(UndoPredictor, RefusedInputsGiveNothing) {
  const Case cases[] = {
      {"empty data", Params(12, 1, 8, 4), "", ""},
      {"TIFF with a depth of 3 bits", Params(2, 1, 3, 8), ByteString({1, 2, 3}), ""},
      {"no colours", Params(12, 0, 8, 4), ByteString({0, 1, 2, 3, 4}), ""},
      {"negative columns", Params(12, 1, 8, -4), ByteString({0, 1, 2, 3, 4}), ""},
      {"zero bits", Params(2, 1, 0, 4), ByteString({1, 2, 3, 4}), ""},
      // One short row would be padded to a gigantic row: the limit refuses it.
      {"row size beyond the limit", Params(12, 32, 16, INT_MAX), ByteString({0, 1}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, UndoPredictor(c.input, c.params));
  }
}

// Two PNG rows of 4 data bytes make 8 output bytes. A limit of exactly 8 lets them through, while
// a limit of 7 gives nothing rather than a cut-off result.
TEST(UndoPredictor, OutputLimit) {
  const std::string rows = ByteString({0, 1, 2, 3, 4, 0, 5, 6, 7, 8});
  const DecodeParams params = Params(10, 1, 8, 4);
  EXPECT_EQ(ByteString({1, 2, 3, 4, 5, 6, 7, 8}), UndoPredictor(rows, params, 8));
  EXPECT_EQ("", UndoPredictor(rows, params, 7));
}

}  // namespace
}  // namespace pdf
