// Writing a tree, reading the text back and writing it again gives the same
// bytes, for every kind the parser reads.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pdf/objects/pdf_structure.h"
#include "tests/support/pdf_object_text.h"

namespace pdf {
namespace {

using testsupport::PdfText;

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// Builds random trees of every kind the parser reads (no streams, no nil
// parts) from a seeded generator.
class TreeBuilder {
 public:
  TreeBuilder(TPDFStructure& s, unsigned seed) : FS(s), FRandom(seed) {}

  TPDFObject* Any(int depth) {
    const int choice = Pick(depth > 0 ? 9 : 7);
    switch (choice) {
      case 0: return FS.MakeNull();
      case 1: return FS.MakeBoolean(Pick(2) == 1);
      case 2: return FS.MakeNumber(Number());
      case 3: return FS.MakeString(Bytes(), static_cast<std::uint8_t>(Pick(2)));
      case 4: return FS.MakeName(NameBytes());
      case 5: return FS.MakeReference(Pick(100000), Pick(3));
      case 6: return FS.MakeNumber(Pick(2000) - 1000);
      default: return Container(depth);
    }
  }

  // Top-level text is a container, as in every use of the parser (a lone
  // empty name "/" at the very end of a text is no name).
  TPDFObject* Container(int depth) {
    if (Pick(2) == 0) {
      TPDFArray* a = FS.MakeArray();
      for (int i = Pick(25); i > 0; --i) a->Add(Any(depth - 1));
      return a;
    }
    TPDFDictionary* d = FS.MakeDictionary();
    for (int i = Pick(8); i > 0; --i) d->SetValue(NameBytes(), Any(depth - 1));
    return d;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

  double Number() {
    // Values already at the written precision, so reading them back is
    // exact in what is written.
    const long long scaled = std::uniform_int_distribution<long long>(-100000000000LL, 100000000000LL)(FRandom);
    return static_cast<double>(scaled) / (Pick(2) == 0 ? 10000.0 : 1.0);
  }

  std::string Bytes() {
    std::string bytes;
    for (int i = Pick(40); i > 0; --i) bytes.push_back(static_cast<char>(Pick(256)));
    return bytes;
  }

  std::string NameBytes() {
    std::string bytes;
    for (int i = Pick(12); i > 0; --i) bytes.push_back(static_cast<char>(Pick(256)));
    return bytes;
  }

  TPDFStructure& FS;
  std::mt19937 FRandom;
};

void ExpectRoundTrip(const TPDFObject* tree) {
  const std::string first = PdfText(tree);
  TPDFStructure reader;
  std::size_t consumed = 0;
  const TPDFObject* parsed = reader.ParseObjectAt(first, 0, consumed);
  EXPECT_EQ(PdfText(parsed), first);
  // Dictionaries end with a line feed that is not part of the object.
  const std::size_t trailing = (!first.empty() && first.back() == '\n') ? 1 : 0;
  EXPECT_EQ(consumed, first.size() - trailing);
}

TEST(RoundTrip, HandBuiltTreeWithEveryKindAndAwkwardBytes) {
  TPDFStructure s;
  TPDFDictionary* root = s.MakeDictionary();
  root->SetValue("Type", s.InternName("Page"));
  root->SetValue("Literal", s.MakeString(AllBytes(), kLiteralString));
  root->SetValue("Hex", s.MakeString(AllBytes(), kHexString));
  root->SetValue("Empty", s.MakeString("", kLiteralString));
  root->SetValue("EmptyHex", s.MakeString("", kHexString));
  root->SetValue("Parens", s.MakeString("((a)\\", kLiteralString));
  root->SetValue(AllBytes().substr(1), s.MakeName(AllBytes().substr(1)));
  root->SetValue("", s.MakeName(""));
  root->SetValue("Numbers", s.MakeRealArray({0, -0.5, 0.3333, 612, -1234567.891, 1e10, 123456789, -2147483648.0}));
  std::vector<std::int32_t> many(100);
  for (int i = 0; i < 100; ++i) many[static_cast<std::size_t>(i)] = i * 37 - 1000;
  root->SetValue("Long", s.MakeIntegerArray(many));
  root->SetValue("Kids", s.MakeArrayOf({s.MakeReference(1, 0), s.MakeReference(22, 1), s.MakeNumber(5),
                                        s.MakeNumber(3), s.MakeReference(4, 0)}));
  TPDFDictionary* inner = s.MakeDictionary();
  inner->SetValue("ProcSet", s.MakeArrayOf({s.MakeName("PDF"), s.MakeName("Text")}));
  inner->SetValue("Empty", s.MakeDictionary());
  root->SetValue("Resources", inner);
  root->SetValue("Mixed", s.MakeArrayOf({inner, s.MakeArray(), s.MakeBoolean(true), s.MakeBoolean(false),
                                         s.MakeNull(), s.MakeArrayOf({s.MakeArrayOf({s.MakeNumber(1)})})}));
  ExpectRoundTrip(root);
}

TEST(RoundTrip, RandomTrees) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    TPDFStructure s;
    TreeBuilder builder(s, seed);
    const TPDFObject* tree = builder.Container(seed % 6);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectRoundTrip(tree);
  }
}

}  // namespace
}  // namespace pdf
