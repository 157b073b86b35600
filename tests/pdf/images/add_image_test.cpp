#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pdf/document/pdf_document.h"
#include "pdf/images/pdf_image.h"
#include "tests/pdf/images/jpeg_fixtures.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using imagetests::ReplaceFrameCode;

class AddImageTest : public ::testing::Test {
 protected:
  void SetUp() override { document.NewDocument(); }
  TPDFDocument document;
};

TEST_F(AddImageTest, EachImportIsANewImageAndIndirectObject) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  const std::size_t objectsBefore = document.IndirectList().size();
  TMemoryStream first(rgb), second(rgb);
  TPDFImage* a = AddImageFromStream(document, first, 0, 0);
  TPDFImage* b = AddImageFromStream(document, second, 0, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(document.ImageList().size(), 2u);
  EXPECT_EQ(document.ImageList()[0].get(), a);
  EXPECT_EQ(document.ImageList()[1].get(), b);
  EXPECT_TRUE(document.HoldsImage(a));
  EXPECT_EQ(a->FCompressSamples, 0);
  EXPECT_EQ(b->FCompressSamples, 1);

  const std::regex name("VexloIm[0-9a-f]{8}");
  EXPECT_TRUE(std::regex_match(a->ResourceName(), name)) << a->ResourceName();
  EXPECT_TRUE(std::regex_match(b->ResourceName(), name)) << b->ResourceName();
  EXPECT_NE(a->ResourceName(), b->ResourceName());

  // The two XObjects are the next two indirect objects, with equal data.
  ASSERT_EQ(document.IndirectList().size(), objectsBefore + 2);
  const auto& entryA = document.IndirectList()[objectsBefore];
  const auto& entryB = document.IndirectList()[objectsBefore + 1];
  EXPECT_EQ(entryA->ObjectNumber(), static_cast<std::int32_t>(objectsBefore) + 1);
  EXPECT_EQ(entryA->Payload(), PdfAs<TPDFStream>(entryA->Payload()));
  EXPECT_EQ(PdfAs<TPDFStream>(entryA->Payload())->Dictionary(), a->XObjectDict());
  EXPECT_EQ(PdfAs<TPDFStream>(entryA->Payload())->GetRawData(), rgb);
  EXPECT_EQ(PdfAs<TPDFStream>(entryB->Payload())->GetRawData(), rgb);
  std::string refA;
  a->Reference()->AppendPdfText(refA);
  EXPECT_EQ(refA, std::to_string(entryA->ObjectNumber()) + " 0 R");
  EXPECT_EQ(document.NextObjectNumber(), static_cast<std::int32_t>(objectsBefore) + 3);
}

TEST_F(AddImageTest, OptionTwoAllowsRecompressionWithoutTouchingJpegData) {
  const std::string rgb = Fixture("rgb_64x48.jpg");
  for (const std::int32_t option : {0, 1, 2, 5, -3}) {
    TMemoryStream stream(rgb);
    TPDFImage* image = AddImageFromStream(document, stream, option, 0);
    ASSERT_NE(image, nullptr) << option;
    EXPECT_EQ(image->FJpegRecompress, option == 2) << option;
    EXPECT_EQ(PdfAs<TPDFStream>(document.IndirectList().back()->Payload())->GetRawData(), rgb) << option;
  }
}

TEST_F(AddImageTest, FailedImportLeavesTheDocumentAsItWas) {
  const std::string cases[] = {ReplaceFrameCode(Fixture("rgb_64x48.jpg"), 0xC9), "II*\0", "", "nothing"};
  for (const auto& bytes : cases) {
    const std::size_t objects = document.IndirectList().size();
    const std::int32_t used = document.Structure().UsedSlots();
    TMemoryStream stream(bytes);
    EXPECT_EQ(AddImageFromStream(document, stream, 0, 0), nullptr);
    EXPECT_EQ(document.IndirectList().size(), objects);
    EXPECT_EQ(document.Structure().UsedSlots(), used);
    EXPECT_TRUE(document.ImageList().empty());
  }
}

TEST_F(AddImageTest, ImportRecordsNoFontsForRasterPictures) {
  TMemoryStream stream(Fixture("grey_32x24.jpg"));
  ASSERT_NE(AddImageFromStream(document, stream, 0, 0), nullptr);
  EXPECT_TRUE(document.LastImportFonts().empty());
  EXPECT_TRUE(document.FontList().empty());
}

}  // namespace
}  // namespace pdf
