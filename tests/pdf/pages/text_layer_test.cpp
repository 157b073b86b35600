// Invisible text as content-stream operators, and the font it uses: the
// text object's operators, a CID for each pair of characters and width,
// /W widths and a ToUnicode map with surrogate pairs.

#include "pdf/pages/text_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document/pdf_document.h"
#include "pdf/pages/page_tree.h"

namespace {

using namespace pdf;

class TextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = MakeDocument();
    doc_->NewDocument();
    font_ = doc_->InvisibleTextFont();
    ASSERT_NE(font_, nullptr);
  }
  std::unique_ptr<TPDFDocument> doc_;
  TPDFFont* font_ = nullptr;
};

TEST_F(TextLayerTest, RunsBecomeOneInvisibleTextObject) {
  const std::vector<TTextRun> runs = {
      {1, 0, 0, 1, 10, 20, {{U"A", 0, 5, 10}, {U"B", 5, 5, 10}, {U"A", 12, 5, 10}}},
      {0, 1, -1, 0, 30, 40, {{U"\U0001F600", 0, 12, 12}, {U"", 12, 5, 12}, {U"C", 12, 5, 0}}},
  };
  const std::string content = InvisibleTextContent(*font_, runs, 3);
  const std::string name = font_->ResourceName();
  // A and B at half an em share CID 1 and 2; A again reuses 1 after a
  // move of 2 units (200 thousandths of an em, written negative).
  EXPECT_EQ(content,
            "q\nBT\n3 Tr\n1 0 0 1 10 20 Tm\n/" + name + " 10 Tf\n[<00010002>-200<0001>] TJ\n"
            "0 1 -1 0 30 40 Tm\n/" + name + " 12 Tf\n[<0003>] TJ\nET\nQ\n");
  EXPECT_EQ(font_->CidCount(), 3);
  EXPECT_EQ(font_->CidWidth(1), 500);
  EXPECT_EQ(font_->CidWidth(3), 1000);
  EXPECT_EQ(font_->CidFor(U"A", 500), 1) << "the same characters at the same width";
  EXPECT_EQ(font_->CidFor(U"A", 600), 4) << "another width is another CID";
  EXPECT_EQ(doc_->InvisibleTextFont(), font_) << "one font per document";
  EXPECT_EQ(InvisibleTextContent(*font_, {{1, 0, 0, 1, 0, 0, {{U"", 0, 5, 10}}}}, 3), "") << "nothing to show";
}

// Characters and widths that meet in the writer's memory of CIDs (A at
// 500 and B at 469 thousandths of an em fall on one place of it) keep
// their own CIDs, and a width seen again gives the CID it had.
TEST_F(TextLayerTest, EachCharacterAndWidthKeepsItsCid) {
  const std::vector<TTextRun> runs = {
      {1, 0, 0, 1, 0, 0, {{U"A", 0, 5, 10}, {U"B", 5, 4.69, 10}, {U"A", 9.69, 5, 10}, {U"A", 14.69, 6, 10},
                          {U"B", 20.69, 4.69, 10}, {U"A", 25.38, 5, 10}}},
  };
  const std::string content = InvisibleTextContent(*font_, runs, 3);
  EXPECT_NE(content.find("[<000100020001000300020001>] TJ"), std::string::npos) << content;
  EXPECT_EQ(font_->CidCount(), 3);
  EXPECT_EQ(font_->CidWidth(2), 469);
  EXPECT_EQ(font_->CidWidth(3), 600);
}

// A stretch given to the writer shows the runs where StretchAndShift
// puts them, and leaves the runs as they were.
TEST_F(TextLayerTest, StretchedRunsAreThoseStretchAndShiftMakes) {
  const std::vector<TTextRun> runs = {
      {1, 0, 0, 1, 10, 20, {{U"A", 0, 5, 10}, {U"B", 7, 5, 10}}},
      {0.5, 0.25, -0.25, 0.5, -3, 7.5, {{U"C", 0, 5, 12}}},
      {1e308, 0, 0, 1, 0, 0, {{U"D", 0, 5, 12}}},  // stretched past a double: left out
  };
  std::vector<TTextRun> moved = runs;
  StretchAndShift(moved, 2, -0.5, 100, 300);
  const std::string expected = InvisibleTextContent(*font_, moved, 3);
  EXPECT_EQ(InvisibleTextContent(*font_, runs, 3, {2, -0.5, 100, 300}), expected);
  EXPECT_EQ(runs[0].E, 10);
  EXPECT_NE(expected.find("2 0 0 -0.5 120 290 Tm"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("<0004>"), std::string::npos) << "the run of D is shown: " << expected;
}

TEST_F(TextLayerTest, FontWritesWidthsAndAUnicodeMapWithSurrogatePairs) {
  font_->CidFor(U"a", 500);
  font_->CidFor(U"\U0001F600", 1000);
  font_->CidFor(U"fi", 550);
  font_->FinalizeForWriting();
  TPDFDictionary* type0 = font_->FontDict();
  ASSERT_NE(type0, nullptr);
  std::string text;
  type0->AppendPdfText(text);
  EXPECT_NE(text.find("/Subtype /Type0"), std::string::npos) << text;
  EXPECT_NE(text.find("/Encoding /Identity-H"), std::string::npos) << text;

  auto* descendants = PdfAs<TPDFArray>(type0->GetValue("DescendantFonts", true));
  ASSERT_NE(descendants, nullptr);
  auto* cidFont = PdfAs<TPDFDictionary>(PdfAs<TPDFIndRef>(descendants->ItemAt(0))->Resolve());
  ASSERT_NE(cidFont, nullptr);
  std::string widths;
  cidFont->GetValue("W")->AppendPdfText(widths);
  EXPECT_EQ(widths, "[ 1 [ 500 1000 550 ] ]");

  auto* toUnicode = PdfAs<TPDFStream>(type0->GetValue("ToUnicode", true));
  ASSERT_NE(toUnicode, nullptr);
  const std::string cmap = toUnicode->GetDecodedData();
  EXPECT_NE(cmap.find("3 beginbfchar\n<0001> <0061>\n<0002> <D83DDE00>\n<0003> <00660069>\nendbfchar"),
            std::string::npos)
      << cmap;
}

TEST(TextLayer, StretchAndShiftMovesEveryRun) {
  std::vector<TTextRun> runs = {{1, 0, 0, -1, 10, 20, {}}, {0, 1, 1, 0, 0, 0, {}}};
  StretchAndShift(runs, 2, -0.5, 100, 300);
  EXPECT_DOUBLE_EQ(runs[0].A, 2);
  EXPECT_DOUBLE_EQ(runs[0].D, 0.5);
  EXPECT_DOUBLE_EQ(runs[0].E, 120);
  EXPECT_DOUBLE_EQ(runs[0].F, 290);
  EXPECT_DOUBLE_EQ(runs[1].B, -0.5);
  EXPECT_DOUBLE_EQ(runs[1].C, 2);
  EXPECT_DOUBLE_EQ(runs[1].E, 100);
  EXPECT_DOUBLE_EQ(runs[1].F, 300);
}

}  // namespace
