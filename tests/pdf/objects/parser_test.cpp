// Building objects from PDF object text: acceptance rules, resulting kinds
// and values, and how far the cursor moves.

#include <gtest/gtest.h>

#include <string>

#include "pdf/objects/pdf_structure.h"
#include "tests/support/pdf_object_text.h"

namespace pdf {
namespace {

using testsupport::PdfText;

struct ParseCase {
  std::string input;
  TPDFObjectKind kind;
  std::string written;  // the result written back as PDF text
  std::size_t consumed;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

class ParseObjectTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseObjectTest, YieldsKindValueAndCursor) {
  const ParseCase& c = GetParam();
  TPDFStructure s;
  std::size_t consumed = 12345;
  TPDFObject* object = s.ParseObjectAt(c.input, 0, consumed);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Kind(), c.kind);
  EXPECT_EQ(PdfText(object), c.written);
  EXPECT_EQ(consumed, c.consumed);
  EXPECT_FALSE(object->IsChanged());
}

using K = TPDFObjectKind;

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, ParseObjectTest,
    testing::Values(
        ParseCase{"<< /Type /Page /Count 3 >>", K::Dictionary, "<<\n/Type /Page\n/Count 3\n>>\n", 26},
        ParseCase{"<</A<</B[1 2]>>/C(x)>>", K::Dictionary, "<<\n/A <<\n/B [ 1 2 ]\n>>\n/C (x)\n>>\n", 22},
        ParseCase{"<< /A >>", K::Dictionary, "<<\n>>\n", 8},
        ParseCase{"<<>>", K::Dictionary, "<<\n>>\n", 4},
        // "<<>" is too short for a dictionary: it is a hexadecimal string.
        ParseCase{"<<>", K::String, "<>", 3},
        ParseCase{"<< /A 1", K::Dictionary, "<<\n/A 1\n>>\n", 7},
        ParseCase{"<< /A /B /C >>", K::Dictionary, "<<\n/A /B\n>>\n", 14},
        // A key that is not a name ends the dictionary right after its value.
        ParseCase{"<< 1 2 >>", K::Dictionary, "<<\n>>\n", 6},
        ParseCase{"<< /A 1 /A 2 >>", K::Dictionary, "<<\n/A 2\n>>\n", 15},
        ParseCase{"<< /K [ 1 0 R ] /V true >> trailing", K::Dictionary, "<<\n/K [ 1 0 R ]\n/V true\n>>\n", 26},
        ParseCase{"<< /A 1 endobj >>", K::Dictionary, "<<\n/A 1\n>>\n", 8},
        ParseCase{"<< % comment\n/A % more\n1 >>", K::Dictionary, "<<\n/A 1\n>>\n", 27}));

INSTANTIATE_TEST_SUITE_P(
    Arrays, ParseObjectTest,
    testing::Values(ParseCase{"[ 1 0 R 2 0 R 3 0 R ]", K::Array, "[ 1 0 R 2 0 R 3 0 R ]", 21},
                    ParseCase{"[1 2 3]", K::Array, "[ 1 2 3 ]", 7}, ParseCase{"[]", K::Array, "[ ]", 2},
                    ParseCase{"[ ]", K::Array, "[ ]", 3}, ParseCase{"[1 2", K::Array, "[ 1 2 ]", 4},
                    // A lone "[" at the end is not an array.
                    ParseCase{"[", K::Null, "null", 0},
                    ParseCase{"[[1][2 [3]]]", K::Array, "[ [ 1 ] [ 2 [ 3 ] ] ]", 12},
                    ParseCase{"[ /a (b) <63> true null ]", K::Array, "[ /a (b) <63> true null ]", 25},
                    ParseCase{"[1 obj 2]", K::Array, "[ 1 ]", 3}));

INSTANTIATE_TEST_SUITE_P(
    NumbersAndReferences, ParseObjectTest,
    testing::Values(
        ParseCase{"12 0 R", K::IndRef, "12 0 R", 6}, ParseCase{"12 0 obj", K::Numeric, "12", 2},
        ParseCase{"12 0", K::Numeric, "12", 2}, ParseCase{"5 0 Rx", K::IndRef, "5 0 R", 5},
        ParseCase{"7\n% c\n3 % d\nR", K::IndRef, "7 3 R", 13},
        ParseCase{"1.0 2 R", K::Numeric, "1", 3}, ParseCase{"1 2.7 R", K::IndRef, "1 2 R", 7},
        ParseCase{"1 2. R", K::IndRef, "1 2 R", 6},
        ParseCase{"1.5E-3", K::Numeric, "0.0015", 6}, ParseCase{".5", K::Numeric, "0.5", 2},
        ParseCase{"5.", K::Numeric, "5", 2}, ParseCase{"-.5", K::Numeric, "-0.5", 3},
        ParseCase{"123456789", K::Numeric, "123456789", 9},
        ParseCase{"12345678", K::Numeric, "12345678", 8},
        ParseCase{"-2147483648", K::Numeric, "-2147483648", 11},
        ParseCase{"99999999", K::Numeric, "99999999", 8},
        ParseCase{"1E3", K::Numeric, "1000", 3}, ParseCase{"2E", K::Numeric, "2", 2},
        ParseCase{"2.5E2", K::Numeric, "250", 5}, ParseCase{"1E-3-2", K::Numeric, "1", 6},
        ParseCase{"1.2.3", K::Numeric, "1.2", 3}, ParseCase{"-", K::Numeric, "0", 1},
        ParseCase{"--5", K::Numeric, "0", 1}, ParseCase{".", K::Numeric, "0", 1},
        ParseCase{"-12.25", K::Numeric, "-12.25", 6}, ParseCase{"0.33333", K::Numeric, "0.3333", 7},
        ParseCase{"1 2", K::Numeric, "1", 1}, ParseCase{"007", K::Numeric, "7", 3},
        // "+" is not a number start anywhere.
        ParseCase{"+5", K::Null, "null", 0}, ParseCase{"1e3", K::Numeric, "1", 1}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ParseObjectTest,
    testing::Values(
        ParseCase{"(a\\101b)", K::String, "(aAb)", 8}, ParseCase{"(a\\qb)", K::String, "(a\\\\qb)", 6},
        ParseCase{"(line1\\\nline2)", K::String, "(line1line2)", 14},
        ParseCase{"(a\\\r\nb)", K::String, "(ab)", 7}, ParseCase{"(a\\\rb)", K::String, "(ab)", 6},
        ParseCase{"(a\r\nb)", K::String, "(a\\nb)", 6}, ParseCase{"(a\rb)", K::String, "(a\\nb)", 5},
        ParseCase{"(a(b)c)", K::String, "(a\\(b\\)c)", 7}, ParseCase{"(a\\)b)", K::String, "(a\\)b)", 6},
        ParseCase{"(\\n\\r\\t\\b\\f\\(\\)\\\\)", K::String, "(\\n\\r\\t\\b\\f\\(\\)\\\\)", 18},
        ParseCase{"(\\0053)", K::String, "(\x05" "3)", 7}, ParseCase{"(\\12)", K::String, "(\\n)", 5},
        ParseCase{"(\\999)", K::String, "(\x91)", 6}, ParseCase{"()", K::String, "()", 2},
        ParseCase{"(abc", K::Null, "null", 0}, ParseCase{"(a)b", K::String, "(a)", 3},
        ParseCase{"<48 65 6c6c 6F>", K::String, "<48656C6C6F>", 15}, ParseCase{"<ABC>", K::String, "<ABC0>", 5},
        ParseCase{"<>", K::String, "<>", 2}, ParseCase{"<4g1>", K::String, "<41>", 5},
        // Without ">" the content stops one byte before the end of the text.
        ParseCase{"<414", K::String, "<41>", 4}, ParseCase{"<", K::Null, "null", 0}));

INSTANTIATE_TEST_SUITE_P(
    NamesAndKeywords, ParseObjectTest,
    testing::Values(ParseCase{"/A#20B", K::Name, "/A#20B", 6}, ParseCase{"/A#2", K::Name, "/A#232", 4},
                    ParseCase{"/A#zz", K::Name, "/A#23zz", 5}, ParseCase{"/a#2f", K::Name, "/a#2F", 5},
                    ParseCase{"/Name/Other", K::Name, "/Name", 5}, ParseCase{"/a}b", K::Name, "/a#7Db", 4},
                    ParseCase{"/(", K::Name, "/", 1}, ParseCase{"/", K::Null, "null", 0},
                    ParseCase{"true", K::Boolean, "true", 4}, ParseCase{"false ", K::Boolean, "false", 5},
                    ParseCase{"null]", K::Null, "null", 4}, ParseCase{"truex", K::Null, "null", 0},
                    ParseCase{"true}", K::Null, "null", 0}, ParseCase{"true/", K::Boolean, "true", 4},
                    ParseCase{"tru", K::Null, "null", 0}));

INSTANTIATE_TEST_SUITE_P(
    WhiteSpaceAndNothing, ParseObjectTest,
    testing::Values(ParseCase{"", K::Null, "null", 0}, ParseCase{"  % note\r\n 42", K::Numeric, "42", 13},
                    // The last byte of the text is never skipped.
                    ParseCase{"   ", K::Null, "null", 2}, ParseCase{"%only", K::Null, "null", 4},
                    ParseCase{std::string("\0\t\n\f\r 1", 7), K::Numeric, "1", 7},
                    ParseCase{"]", K::Null, "null", 0}, ParseCase{"R", K::Null, "null", 0},
                    ParseCase{"endobj", K::Null, "null", 0}, ParseCase{"{", K::Null, "null", 0}));

TEST(ParseObject, KeysAreFreshUnsharedNames) {
  TPDFStructure s;
  TPDFName* interned = s.InternName("Type");
  auto* d = PdfAs<TPDFDictionary>(s.ParseObject("<< /Type /Page /Count 3 >>"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->PairCount(), 2);
  EXPECT_NE(d->PairAt(0).first, interned);
  EXPECT_FALSE(d->PairAt(0).first->IsShared());
  EXPECT_FALSE(PdfAs<TPDFName>(d->GetValue("Type"))->IsShared());
}

TEST(ParseObject, ValuesAreExact) {
  TPDFStructure s;
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.5E-3", 0.0015}, {".5", 0.5}, {"123456789", 123456789.0}, {"-0.1", -0.1},
               {"3.14159265358979", 3.14159265358979}, {"1E2", 100.0}, {"1.25E-2", 0.0125},
               {"12345678901234567890", 12345678901234567890.0}, {"1E400", std::numeric_limits<double>::infinity()},
               {"-1E400", -std::numeric_limits<double>::infinity()}, {"5E-400", 0.0},
               {"1E99999999999999999999", 1.0}, {"0E999999", 0.0}};
  for (const Case& c : cases) {
    auto* n = PdfAs<TPDFNumeric>(s.ParseObject(c.text));
    ASSERT_NE(n, nullptr) << c.text;
    EXPECT_EQ(n->AsDouble(), c.value) << c.text;
  }
}

TEST(ParseObject, ReferenceNumbersAreTruncatedTo32Bits) {
  TPDFStructure s;
  auto* r = PdfAs<TPDFIndRef>(s.ParseObject("4294967301 3 R"));  // 2^32 + 5
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefNumber(), 5);
  EXPECT_EQ(r->RefGeneration(), 3);
  r = PdfAs<TPDFIndRef>(s.ParseObject("-7 0 R"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefNumber(), -7);
  r = PdfAs<TPDFIndRef>(s.ParseObject("1 99999999999 R"));  // generation that is not a 32-bit integer
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefGeneration(), 0);
  // The same with a decimal point: 0, never a wrapped negative number.
  r = PdfAs<TPDFIndRef>(s.ParseObject("2 89999999990.R"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefNumber(), 2);
  EXPECT_EQ(r->RefGeneration(), 0);
  r = PdfAs<TPDFIndRef>(s.ParseObject("2 7.9 R"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->RefGeneration(), 7);
}

// Texts the fuzz target found whose objects did not read back from what
// the writer made of them: each parses, writes, parses and writes again to
// the same text.
TEST(ParseObject, FoundTextsRoundTrip) {
  const char* const texts[] = {
      "2 89999999990.R",
      "[2 89999999990.R]",
      "<</A 1 4294967295.9 R>>",
      "2147483648 0 R",
      "99999999999 2147483647.5 R",
  };
  for (const char* text : texts) {
    TPDFStructure s;
    std::string first, second;
    s.ParseObject(text)->ToPdfText(first);
    TPDFStructure again;
    again.ParseObject(first)->ToPdfText(second);
    EXPECT_EQ(second, first) << text;
  }
}

TEST(ParseObject, ReferenceArraysAreSizedOnceFromTheRBytes) {
  struct Case {
    const char* text;
    std::int32_t count;
    std::int32_t spare;
  } cases[] = {
      {"[ 1 0 R 2 0 R 3 0 R ]", 3, 0},
      // Every "R" up to the bracket counts, also one inside a name; an
      // unreadable token then ends the array with the reservation unused.
      {"[ 1 0 R RRR ]", 1, 3},
      {"[ 1 0 R /R ]", 2, 0},
      {"[ 1 0 R 2 0 R 3 0 R 4 ]", 4, 0},
      {"[ 1 2 0 R 3 0 R ]", 3, 0},  // first element is a number: no reservation
      {"[ 1 0 R ]", 1, 0},
      {"[ 1 0 R]", 1, 0},
      {"[ 1 0 R 2 0 R", 2, 0},
  };
  for (const auto& c : cases) {
    TPDFStructure s;
    auto* a = PdfAs<TPDFArray>(s.ParseObject(c.text));
    ASSERT_NE(a, nullptr) << c.text;
    EXPECT_EQ(a->Count(), c.count) << c.text;
    EXPECT_EQ(a->SpareSlots(), c.spare) << c.text;
  }
  // Two spare slots right after the first reference: the next two fit.
  TPDFStructure s;
  auto* a = PdfAs<TPDFArray>(s.ParseObject("[ 1 0 R 2 0 R 3 0 R } 9 0 R ]"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Count(), 3);
  EXPECT_EQ(a->SpareSlots(), 1);  // three "R" after the first, two used
}

TEST(ParseObject, StartsAtTheGivenOffset) {
  TPDFStructure s;
  const std::string text = "1 0 obj\n<< /A 1 >>\nendobj\n";
  std::size_t consumed = 0;
  TPDFObject* object = s.ParseObjectAt(text, 7, consumed);
  EXPECT_EQ(PdfText(object), "<<\n/A 1\n>>\n");
  EXPECT_EQ(consumed, 11u);  // the line feed before the dictionary counts
  object = s.ParseObjectAt(text, text.size(), consumed);
  EXPECT_EQ(object->Kind(), TPDFObjectKind::Null);
  EXPECT_EQ(consumed, 0u);
  object = s.ParseObjectAt(text, text.size() + 10, consumed);
  EXPECT_EQ(object->Kind(), TPDFObjectKind::Null);
  EXPECT_EQ(consumed, 0u);
}

TEST(ParseObject, ObjectsAreRegisteredInTheStructure) {
  TPDFStructure s;
  s.ParseObject("<< /A [ 1 (x) ] >>");
  // dictionary, key, array, two elements
  EXPECT_EQ(s.UsedSlots(), 5);
  // Junk still yields a registered null object.
  s.ParseObject(")");
  EXPECT_EQ(s.UsedSlots(), 6);
}

int Depth(const TPDFObject* object) {
  int depth = 0;
  while (const auto* a = PdfAs<TPDFArray>(object)) {
    ++depth;
    object = a->ItemAt(0);
  }
  return depth;
}

TEST(ParseObject, NestingStopsAtTheDepthLimit) {
  TPDFStructure s;
  const std::string deep = std::string(1000, '[') + "1" + std::string(1000, ']');
  std::size_t consumed = 0;
  TPDFObject* object = s.ParseObjectAt(deep, 0, consumed);
  EXPECT_EQ(Depth(object), kMaxParseDepth);
  // The bracket beyond the limit ends the deepest array; its parent reads
  // each further bracket as a new (deepest-level) array, the last of which
  // holds the 1, and then the kMaxParseDepth arrays on the path close.
  EXPECT_EQ(consumed, 1000 + 1 + static_cast<std::size_t>(kMaxParseDepth));

  const std::string fits = std::string(kMaxParseDepth, '[') + "1" + std::string(kMaxParseDepth, ']');
  object = s.ParseObjectAt(fits, 0, consumed);
  EXPECT_EQ(Depth(object), kMaxParseDepth);
  EXPECT_EQ(consumed, fits.size());

  std::string dictionaries;
  for (int i = 0; i < 1000; ++i) dictionaries += "<</A ";
  object = s.ParseObject(dictionaries);
  int depth = 0;
  while (const auto* d = PdfAs<TPDFDictionary>(object)) {
    ++depth;
    object = d->GetValue("A");
  }
  EXPECT_EQ(depth, kMaxParseDepth);
}

}  // namespace
}  // namespace pdf
