// PDF syntax of each object kind, byte for byte.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pdf/objects/pdf_structure.h"
#include "pdf/objects/pdf_text.h"

namespace pdf {
namespace {

// Starts with a non-empty string to show that ToPdfText replaces the target's content instead of
// appending to it.
std::string Text(const TPDFObject* object) {
  std::string text = "previous content is replaced";
  object->ToPdfText(text);
  return text;
}

struct NumberCase {
  double value;
  std::int32_t precision;
  const char* expected;
};

// Gives readable parameter names in gtest failure output.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.value) << " with precision " << c.precision;
}

class FormatPdfNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(FormatPdfNumberTest, WritesFixedPointWithoutTrailingZeros) {
  EXPECT_EQ(FormatPdfNumber(GetParam().value, GetParam().precision), GetParam().expected)
      << "value " << GetParam().value << " precision " << GetParam().precision;
  // Appended to a stream's text, the same bytes after what was there.
  std::string stream = "q 1 ";
  // AppendPdfNumber must add the same bytes as FormatPdfNumber after existing text and leave that
  // text intact.
  AppendPdfNumber(stream, GetParam().value, GetParam().precision);
  EXPECT_EQ(stream, std::string("q 1 ") + GetParam().expected);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// With precision 0, or -1 as shown, ties also go to even: 2.5 gives "2" and 3.5 gives "4". A huge
// precision on 0 or on the smallest denormal still yields "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPdfNumberTest,
    testing::Values(
        NumberCase{612, 4, "612"}, NumberCase{0.5, 4, "0.5"}, NumberCase{-0.5, 4, "-0.5"},
        NumberCase{0.7, 4, "0.7"}, NumberCase{1.0 / 3, 4, "0.3333"}, NumberCase{-1.0 / 3, 4, "-0.3333"},
        NumberCase{12.345678, 4, "12.3457"}, NumberCase{0.00004, 4, "0"}, NumberCase{-0.00004, 4, "0"},
        NumberCase{1234567.891, 4, "1234567.891"}, NumberCase{5.0, 4, "5"}, NumberCase{0.0, 4, "0"},
        NumberCase{-0.0, 4, "0"}, NumberCase{-612, 4, "-612"}, NumberCase{10, 4, "10"},
        NumberCase{100.05, 4, "100.05"}, NumberCase{-0.0001, 4, "-0.0001"}, NumberCase{0.0001, 4, "0.0001"},
        NumberCase{-0.25, 4, "-0.25"}, NumberCase{0.00001, 4, "0"},
        // Ties go to the even neighbour of v x 10^p.
        NumberCase{0.125, 2, "0.12"}, NumberCase{0.375, 2, "0.38"}, NumberCase{-0.125, 2, "-0.12"},
        // 0.00005 is slightly above the tie as a double; only the extended
        // product sees that (in double arithmetic it rounds to exactly 0.5).
        NumberCase{0.00005, 4, "0.0001"},
        // Other precisions.
        NumberCase{0.1234567, 6, "0.123457"}, NumberCase{0.001, 10, "0.001"}, NumberCase{-120.5, 8, "-120.5"},
        NumberCase{1e-20, 27, "0.00000000000000000001"}, NumberCase{2.5, 0, "2"}, NumberCase{3.5, 0, "4"},
        NumberCase{-2.5, -1, "-2"}, NumberCase{7.25, 1, "7.2"},
        // Large values: the fixed-point form as long as v x 10^p fits 64 bits,
        // the nearest integer beyond, clamped, never an exponent.
        NumberCase{922337203685477.0, 4, "922337203685477"},
        NumberCase{1e15, 4, "1000000000000000"}, NumberCase{-1e15, 4, "-1000000000000000"},
        NumberCase{1e300, 4, "9223372036854775807"}, NumberCase{-1e300, 4, "-9223372036854775808"},
        NumberCase{kInf, 4, "9223372036854775807"}, NumberCase{-kInf, 0, "-9223372036854775808"},
        NumberCase{std::numeric_limits<double>::quiet_NaN(), 4, "0"},
        NumberCase{0.0, 100000, "0"}, NumberCase{std::numeric_limits<double>::denorm_min(), 5000, "0"}));

// Steps of 0.0625/7 give about 672 values per precision between -3 and 3, many of which round to
// zero or to whole numbers.
TEST(FormatPdfNumberTest, NeverWritesNegativeZeroBarePointsOrExponents) {
  for (std::int32_t p : {1, 2, 4, 6}) {
    for (double v = -3; v <= 3; v += 0.0625 / 7) {
      const std::string t = FormatPdfNumber(v, p);
      EXPECT_NE(t, "-0");
      EXPECT_NE(t.back(), '.') << t;
      EXPECT_NE(t.front(), '.') << t;
      EXPECT_EQ(t.find("-."), std::string::npos) << t;
      EXPECT_EQ(t.find_first_of("eE"), std::string::npos) << t;
      // The trailing-zero check applies only to fractional text, because integers such as "10" end
      // in 0 legitimately.
      if (t.find('.') != std::string::npos) {
        EXPECT_NE(t.back(), '0') << t;
      }
    }
  }
}

struct BytesCase {
  std::string bytes;
  const char* expected;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << testing::PrintToString(c.bytes); }

class NameTextTest : public testing::TestWithParam<BytesCase> {};

// Delimiters, '#', white space, and bytes outside '!'..'~' are written as '#' followed by two
// uppercase hex digits; an empty name writes a bare "/".
TEST_P(NameTextTest, EscapesDelimitersWhiteSpaceAndHighBytes) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.MakeName(GetParam().bytes)), GetParam().expected);
}

// The last case shows punctuation that is not a delimiter, such as . - _ + * ' " and backslash,
// passing through unescaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTextTest,
    testing::Values(BytesCase{"Type", "/Type"}, BytesCase{"A B", "/A#20B"}, BytesCase{"a#b", "/a#23b"},
                    BytesCase{"\xE9", "/#E9"}, BytesCase{"", "/"},
                    BytesCase{"/()#%[]{}<>", "/#2F#28#29#23#25#5B#5D#7B#7D#3C#3E"},
                    BytesCase{std::string("\0\x1F\x20\x21\x7E\x7F\xFF", 7), "/#00#1F#20!~#7F#FF"},
                    BytesCase{"a.b-c_d+e*f'g\"h\\i", "/a.b-c_d+e*f'g\"h\\i"}));

// form selects literal or hexadecimal output; the cases show that any other value, such as 2 or
// 255, writes nothing.
struct StringCase {
  std::string bytes;
  std::uint8_t form;
  const char* expected;
};

void PrintTo(const StringCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes) << " form " << int{c.form};
}

class StringTextTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringTextTest, WritesLiteralOrHexForm) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.MakeString(GetParam().bytes, GetParam().form)), GetParam().expected);
}

// In the literal form CR and LF become \r and \n, parentheses and backslash are escaped, and other
// control and high bytes are written raw. Hex digits are uppercase.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTextTest,
    testing::Values(StringCase{"a\r\nb()", kLiteralString, "(a\\r\\nb\\(\\))"},
                    StringCase{"\x0B\x1B", kLiteralString, "(\x0B\x1B)"},
                    StringCase{"\b\t\f\\", kLiteralString, "(\\b\\t\\f\\\\)"},
                    StringCase{"\x7F\xE9", kLiteralString, "(\x7F\xE9)"},
                    StringCase{"", kLiteralString, "()"}, StringCase{"\x01\xAB", kHexString, "<01AB>"},
                    StringCase{"", kHexString, "<>"}, StringCase{"abc", 2, ""}, StringCase{"abc", 255, ""}));

TEST(StringText, LiteralKeepsNulBytes) {
  TPDFStructure s;
  // The explicit lengths are needed because a plain "a\0b" literal would end at the NUL.
  EXPECT_EQ(Text(s.MakeString(std::string("a\0b", 3), kLiteralString)), std::string("(a\0b)", 5));
}

TEST(ScalarText, KeywordsAndReferences) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.MakeNull()), "null");
  EXPECT_EQ(Text(s.MakeBoolean(true)), "true");
  EXPECT_EQ(Text(s.MakeBoolean(false)), "false");
  EXPECT_EQ(Text(s.MakeReference(12, 0)), "12 0 R");
  EXPECT_EQ(Text(s.MakeReference(-3, 65535)), "-3 65535 R");
  EXPECT_EQ(Text(s.MakeNumber(3)), "3");
  // A number written after SetPrecision(1) has one decimal place; 0.25 ties to the even 0.2.
  s.SetPrecision(1);
  EXPECT_EQ(Text(s.MakeNumber(0.25)), "0.2");
}

// Each element is followed by one space between "[ " and "]", so an empty array is "[ ]".
TEST(ArrayText, Layout) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.MakeArray()), "[ ]");
  EXPECT_EQ(Text(s.MakeIntegerArray({0, 0, 612, 792})), "[ 0 0 612 792 ]");
  EXPECT_EQ(Text(s.MakeArrayOf({s.MakeReference(3, 0)})), "[ 3 0 R ]");
  EXPECT_EQ(Text(s.MakeArrayOf({s.MakeName("PDF"), s.MakeName("Text"), s.MakeName("ImageB"),
                                s.MakeName("ImageC"), s.MakeName("ImageI")})),
            "[ /PDF /Text /ImageB /ImageC /ImageI ]");
  // A nil element contributes nothing but its space.
  EXPECT_EQ(Text(s.MakeArrayOf({s.MakeNumber(1), nullptr, s.MakeNumber(2)})), "[ 1  2 ]");
  // A dictionary element ends its own line: no space after it.
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("A", s.MakeNumber(1));
  EXPECT_EQ(Text(s.MakeArrayOf({d, s.MakeNumber(2)})), "[ <<\n/A 1\n>>\n2 ]");
}

TEST(ArrayText, BreaksLinesAfterTheElementThatPassesEightyBytes) {
  TPDFStructure s;
  std::vector<std::int32_t> values(40, 1000);  // "1000 " is five bytes
  // "[ " plus 16 elements is 82 bytes, the first to pass 80; from the break
  // on, 17 elements make 85 bytes; the last 7 finish the array.
  std::string expected = "[ ";
  for (int i = 0; i < 16; ++i) expected += "1000 ";
  expected += "\n";
  for (int i = 0; i < 17; ++i) expected += "1000 ";
  expected += "\n";
  for (int i = 0; i < 7; ++i) expected += "1000 ";
  expected += "]";
  EXPECT_EQ(Text(s.MakeIntegerArray(values)), expected);

  // Exactly 80 bytes does not break yet.
  std::vector<std::int32_t> eightyOne(15, 1000);
  eightyOne.push_back(100);  // 2 + 15 * 5 + 4 = 81 > 80: breaks
  // 2 + 15 x 5 = 77, so the tail shows the line feed right after the space of the element that
  // reaches 81, and "]" starting the next line.
  EXPECT_EQ(Text(s.MakeIntegerArray(eightyOne)).substr(77), "100 \n]");
  std::vector<std::int32_t> eighty(15, 1000);
  eighty.push_back(10);  // 2 + 75 + 3 = 80: no break
  EXPECT_EQ(Text(s.MakeIntegerArray(eighty)).find('\n'), std::string::npos);
}

// A dictionary is "<<\n", one "/Key value\n" line per pair, then ">>\n". A nil value leaves the
// key and its space.
TEST(DictionaryText, Layout) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.MakeDictionary()), "<<\n>>\n");
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("Nil", nullptr);
  EXPECT_EQ(Text(d), "<<\n/Nil \n>>\n");

  TPDFDictionary* page = s.MakeDictionary();
  TPDFDictionary* resources = s.MakeDictionary();
  resources->SetValue("ProcSet", s.MakeArrayOf({s.MakeName("PDF")}));
  page->SetValue("Resources", resources);
  page->SetValue("Contents", s.MakeArrayOf({s.MakeReference(5, 0)}));
  // A nested dictionary opens on its key's line, and its closing ">>\n" ends that line.
  EXPECT_EQ(Text(page), "<<\n/Resources <<\n/ProcSet [ /PDF ]\n>>\n/Contents [ 5 0 R ]\n>>\n");
}

TEST(StreamText, DictionaryThenDataBetweenLineFeeds) {
  TPDFStructure s;
  // The stream's dictionary gets /Length equal to the data size (3 for "q\nQ"). "stream" and
  // "endstream" wrap the data in line feeds, with no line feed after endstream.
  EXPECT_EQ(Text(s.MakeStream("", false)), "<<\n/Length 0\n>>\nstream\n\nendstream");
  TPDFStream* stream = s.MakeStream("q\nQ", false);
  stream->Dictionary()->SetValue("LC", s.MakeName("Harn"));
  // A key added later is written after /Length, in insertion order.
  EXPECT_EQ(Text(stream), "<<\n/Length 3\n/LC /Harn\n>>\nstream\nq\nQ\nendstream");
}

TEST(IndirectFrame, MatchesTheNewDocumentObjects) {
  TPDFStructure s;
  TPDFDictionary* pages = s.MakeDictionary();
  pages->SetValue("Type", s.InternName("Pages"));
  pages->SetValue("Count", s.MakeNumber(1));
  pages->SetValue("Kids", s.MakeArrayOf({s.MakeReference(2, 0)}));
  // FormatIndirectObject writes "N G obj\n", the object text, and "endobj\n"; a dictionary already
  // ends in a line feed, so no extra one is added.
  EXPECT_EQ(FormatIndirectObject(1, 0, *pages),
            "1 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [ 2 0 R ]\n>>\nendobj\n");

  TPDFDictionary* page = s.MakeDictionary();
  TPDFDictionary* resources = s.MakeDictionary();
  page->SetValue("Type", s.InternName("Page"));
  page->SetValue("Parent", s.MakeReference(1, 0));
  page->SetValue("MediaBox", s.MakeIntegerArray({0, 0, 612, 792}));
  page->SetValue("CropBox", s.MakeIntegerArray({0, 0, 612, 792}));
  page->SetValue("Resources", resources);
  // Resources is filled after it was set on the page, yet its entries appear, so the page writes
  // the object it points to as it is at write time.
  resources->SetValue("ProcSet", s.MakeArrayOf({s.MakeName("PDF"), s.MakeName("Text"), s.MakeName("ImageB"),
                                                s.MakeName("ImageC"), s.MakeName("ImageI")}));
  page->SetValue("Contents", s.MakeArrayOf({s.MakeReference(5, 0)}));
  EXPECT_EQ(FormatIndirectObject(2, 0, *page),
            "2 0 obj\n"
            "<<\n"
            "/Type /Page\n"
            "/Parent 1 0 R\n"
            "/MediaBox [ 0 0 612 792 ]\n"
            "/CropBox [ 0 0 612 792 ]\n"
            "/Resources <<\n"
            "/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n"
            ">>\n"
            "/Contents [ 5 0 R ]\n"
            ">>\n"
            "endobj\n");

  // Text that does not end in a line feed, such as a number or a stream, gets one before "endobj".
  EXPECT_EQ(FormatIndirectObject(7, 0, *s.MakeNumber(42)), "7 0 obj\n42\nendobj\n");
  EXPECT_EQ(FormatIndirectObject(5, 0, *s.MakeStream("BT", false)),
            "5 0 obj\n<<\n/Length 2\n>>\nstream\nBT\nendstream\nendobj\n");
}

}  // namespace
}  // namespace pdf
