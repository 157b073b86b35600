// The page painter: image placement, numbers, text state, buffer rules.

#include <gtest/gtest.h>

#include <string>

#include "pdf/pages/page_tree.h"
#include "pdf/pages/painter.h"
#include "tests/pdf/pages/test_image.h"

namespace {

using namespace pdf;

// Each test gets a new document after NewDocument and a painter that starts empty.
class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = MakeDocument();
    doc_->NewDocument();
  }
  // Publishes an XObject from dictionary text with the chosen kind, moves it into the document,
  // and returns the image that AppendImage gives back.
  pagetest::TestImage& Image(const std::string& dictionary, std::uint8_t kind) {
    auto image = std::make_unique<pagetest::TestImage>(doc_->Structure(), "VexloIm0123abcd");
    image->PublishDictionary(dictionary, kind);
    return static_cast<pagetest::TestImage&>(*doc_->AppendImage(std::move(image)));
  }
  std::unique_ptr<TPDFDocument> doc_;
  TPDFPainter painter_;
};

// The y argument is the top edge, so the matrix's last value is y - h: 780 - 50 = 730, and 20 - 50
// = -30. Numbers keep at most four decimals, so 0.00001 prints as 0 and 1/3 - 0.00001 prints as
// 0.3333. The form cases expect the smaller of w and h as both scales: 300 and 200 give 200, and
// 50 and 80 give 50.
TEST_F(PainterTest, ImagePlacementMatrices) {
  struct Case {
    std::uint8_t kind;
    double x, y, w, h;
    const char* matrix;
  };
  const Case cases[] = {
      {ikJPEG, 0, 400, 550, 400, "550 0 0 400 0 0 cm"},
      {ikJPEG, 10, 780, 100, 50, "100 0 0 50 10 730 cm"},
      {ikJPEG, 10, 20, 100, 50, "100 0 0 50 10 -30 cm"},
      {ikJPEG, -0.25, 1.0 / 3, 100.5, 0.00001, "100.5 0 0 0 -0.25 0.3333 cm"},
      {ikForm, 5, 250, 300, 200, "200 0 0 200 5 50 cm"},
      {ikForm, 0, 0, 50, 80, "50 0 0 50 0 -80 cm"},
  };
  for (const Case& c : cases) {
    // A new painter for each case keeps the content down to that one image's q ... Q block.
    TPDFPainter painter;
    pagetest::TestImage& image = Image("<< /Subtype /Image /ColorSpace /DeviceRGB >>", c.kind);
    painter.DrawImage(image, c.x, c.y, c.w, c.h);
    EXPECT_EQ(painter.GetContent(), std::string("q\n") + c.matrix + "\n/VexloIm0123abcd Do\nQ\n") << c.matrix;
  }
}

// Only stencil masks with no decode range other than [1 0], no SMask, no colour space and no depth
// other than 1 should report kind 1. Only kind 1 is drawn with "1 1 1 rg" written first. After
// drawing, a fill is pending in every case.
TEST_F(PainterTest, StencilMasksArePaintedInTheFillColour) {
  struct Case {
    const char* dictionary;
    std::int32_t maskKind;
  };
  const Case cases[] = {
      {"<< /ImageMask true >>", 1},
      {"<< /ImageMask true /BitsPerComponent 1 /Decode [ 1 0 ] >>", 1},
      {"<< /ImageMask true /Decode [ 0 0.5 ] >>", 0},
      {"<< /ImageMask true /SMask 5 0 R >>", 0},
      {"<< /ImageMask true /ColorSpace /DeviceGray >>", 0},
      {"<< /ImageMask true /BitsPerComponent 8 >>", 0},
      {"<< /ImageMask false /ColorSpace /DeviceGray >>", 2},
      {"<< /ColorSpace /DeviceGray /Mask [ 0 1 ] >>", 0},
      {"<< /ColorSpace /DeviceRGB >>", 0},
  };
  for (const Case& c : cases) {
    pagetest::TestImage& image = Image(c.dictionary, ikBitmap);
    EXPECT_EQ(image.MaskKind(), c.maskKind) << c.dictionary;
    TPDFPainter painter;
    painter.DrawImage(image, 0, 10, 10, 10);
    // rfind with start position 0 can only match at the beginning, so this is a prefix test.
    const bool filled = painter.GetContent().rfind("q\n1 1 1 rg\n", 0) == 0;
    EXPECT_EQ(filled, c.maskKind == 1) << c.dictionary;
    EXPECT_TRUE(painter.FillPending());
  }
  // An image that was never published reports mask kind 0.
  TPDFImageBase unpublished(doc_->Structure(), "VexloIm00000000");
  EXPECT_EQ(unpublished.MaskKind(), 0);
}

// An empty buffer still gives "\n" from GetContent, and empty text writes nothing. With separator
// 0 the buffer has no line end, yet GetContent still ends the content with one. Numbers are
// written with a trailing space and trailing zeros dropped, so 612 becomes "612 ".
TEST_F(PainterTest, BufferRules) {
  EXPECT_EQ(painter_.GetContent(), "\n");
  painter_.WriteText("", '\n');
  EXPECT_EQ(painter_.Buffer(), "");
  painter_.WriteText("Q", '\n');
  EXPECT_EQ(painter_.GetContent(), "Q\n");
  painter_.WriteText("abc", 0);
  EXPECT_EQ(painter_.GetContent(), "Q\nabc\n");
  EXPECT_EQ(painter_.Buffer(), "Q\nabc");
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {-0.25, "-0.25 "}, {612, "612 "}, {0.00001, "0 "}, {1.0 / 3, "0.3333 "}}) {
    TPDFPainter painter;
    painter.WriteNumber(value);
    EXPECT_EQ(painter.Buffer(), text);
  }
  // SetPrecision(2) cuts 1/3 to "0.33" instead of the default "0.3333".
  TPDFPainter precise;
  precise.SetPrecision(2);
  precise.WriteNumber(1.0 / 3);
  EXPECT_EQ(precise.Buffer(), "0.33 ");
}

// Loaded content is kept as is, and the next text written is joined to it with a space, even when
// it already ends in a newline: "q\nQ\n" followed by "Q" gives "q\nQ\n Q\n". Loading an empty
// string empties the buffer.
TEST_F(PainterTest, LoadedContentIsContinuedAfterASpace) {
  painter_.LoadContent("q\nQ\n");
  painter_.WriteText("Q", '\n');
  EXPECT_EQ(painter_.GetContent(), "q\nQ\n Q\n");
  painter_.LoadContent("abc ");
  EXPECT_EQ(painter_.Buffer(), "abc ");
  painter_.LoadContent("");
  EXPECT_EQ(painter_.Buffer(), "");
}

// Writing text, loading content and setting a font do not fire OnChange; DrawImage and Reset each
// fire it once. Reset also empties the buffer, clears the font and size, and puts the fill colour
// back to "1 1 1 rg".
TEST_F(PainterTest, ChangesAreReportedByDrawingAndResetOnly) {
  int changes = 0;
  painter_.OnChange = [&](TPDFPainter&) { ++changes; };
  painter_.WriteText("x", '\n');
  painter_.LoadContent("y");
  painter_.SetFont(doc_->AddStandardFont(4), 12);
  EXPECT_EQ(changes, 0);
  painter_.DrawImage(Image("<< >>", ikJPEG), 0, 0, 1, 1);
  EXPECT_EQ(changes, 1);
  painter_.Reset();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(painter_.Buffer(), "");
  EXPECT_EQ(painter_.Font(), nullptr);
  EXPECT_EQ(painter_.TextSize(), 0);
  EXPECT_EQ(painter_.FillColor(), "1 1 1 rg");
}

// A null font clears both the font and the size, and a size of zero or below becomes 1. SetFont
// writes nothing to the buffer; it only builds the Tf operator and marks the font as pending.
TEST_F(PainterTest, FontState) {
  TPDFFont* font = doc_->AddStandardFont(4);
  painter_.SetFont(nullptr, 12);
  EXPECT_EQ(painter_.Font(), nullptr);
  EXPECT_EQ(painter_.TextSize(), 0);
  struct Case {
    double size;
    double expected;
    const char* text;
  };
  for (const Case& c : {Case{12, 12, "12"}, Case{0, 1, "1"}, Case{-3, 1, "1"}, Case{10.5, 10.5, "10.5"}}) {
    painter_.SetFont(font, c.size);
    EXPECT_EQ(painter_.Font(), font);
    EXPECT_EQ(painter_.TextSize(), c.expected);
    EXPECT_EQ(painter_.FontOperator(), "/" + font->ResourceName() + " " + c.text + " Tf");
    EXPECT_TRUE(painter_.FontPending());
  }
  EXPECT_EQ(painter_.Buffer(), "");  // nothing written
}

// Selecting a page clears the font and text size that were set on the painter.
TEST_F(PainterTest, PageSelectionResetsTheTextState) {
  TPDFPageTree& pages = *PageTreeOf(*doc_);
  pages.InsertPages(1, 100, 100);
  pages.Painter().SetFont(doc_->AddStandardFont(4), 12);
  pages.SelectPage(1);
  EXPECT_EQ(pages.Painter().Font(), nullptr);
  EXPECT_EQ(pages.Painter().TextSize(), 0);
}

}  // namespace
