/*
 * Drives the TTolvarPDFLibrary facade in-process and checks its state after each call: the
 * document a new facade starts with, the handle registry and its typed lookups, which settings are
 * kept or refused, how pages are added, selected and sized, and where placed images land for each
 * origin corner. Each test gets a fresh FacadeTest fixture with one facade. Its helpers read the
 * selected document's page tree, the painter's content for the selected page, and the PDF text of
 * an object. Refused calls are expected to return 0 and leave the earlier selection and values in
 * place.
 */
#include "pdf/facade/vexlo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "pdf/pages/page_tree.h"
#include "platform/utf16.h"
#include "tests/pdf/images/jpeg_fixtures.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using imagetests::Fixture;

class FacadeTest : public ::testing::Test {
 protected:
  // Dereferences without a check, so it relies on the current document always having a page tree.
  TPDFPageTree& Pages() { return *PageTreeOf(*pdf.CurrentDocument()); }
  std::string Content() { return Pages().Painter().GetContent(); }
  // Returns the new image's handle, or 0 when the bytes are refused.
  std::int32_t Import(const std::string& bytes, std::int32_t option = 0) {
    TMemoryStream stream(bytes);
    return pdf.ImportImage(stream, option);
  }
  // Gives "" for a null object, so a check on an absent entry fails as a mismatch rather than
  // crashing.
  std::string Text(const TPDFObject* object) {
    std::string out;
    if (object != nullptr) object->AppendPdfText(out);
    return out;
  }

  TTolvarPDFLibrary pdf;
};

TEST_F(FacadeTest, NewFacadeHasOneDocumentWithPageOneSelected) {
  TPDFDocument* document = pdf.CurrentDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(pdf.LookupDocument(kHandleBase), document);
  EXPECT_EQ(pdf.HandleCount(), 1);
  EXPECT_EQ(pdf.CurrentImage(), nullptr);
  EXPECT_EQ(pdf.CurrentFont(), nullptr);
  EXPECT_FALSE(pdf.ComInitialized());
  EXPECT_EQ(document->ParseMode(), 2);
  EXPECT_EQ(Pages().PageCount(), 1);
  EXPECT_EQ(Pages().CurrentIndex(), 1);
  EXPECT_EQ(Pages().PageWidth(), 612);
  EXPECT_EQ(Pages().PageHeight(), 792);
  // A new document starts with five indirect objects; AddPagesAppendsPagesOfTheSelectedSize counts
  // on from this number.
  EXPECT_EQ(document->IndirectList().size(), 5u);

  const std::string info = Text(document->GetInfoDictionary());
  // Producer and Creator are fixed texts; each date is D: followed by 14 digits and then either Z
  // or an offset written as +HH'MM'.
  const std::regex entries(
      "<<\n/Producer \\(swf2pdf PDF library 0\\.1\\)\n/Creator \\(swf2pdf PDF library 0\\.1\\)\n"
      "/CreationDate \\(D:\\d{14}(Z|[+-]\\d\\d'\\d\\d')\\)\n/ModDate \\(D:\\d{14}(Z|[+-]\\d\\d'\\d\\d')\\)\n>>\n");
  EXPECT_TRUE(std::regex_match(info, entries)) << info;
}

// The document takes kHandleBase and the images take the following numbers in the order they were
// imported.
TEST_F(FacadeTest, HandlesNumberObjectsInRegistrationOrder) {
  const std::string jpeg = Fixture("rgb_64x48.jpg");
  EXPECT_EQ(Import(jpeg), kHandleBase + 1);
  EXPECT_EQ(Import(jpeg), kHandleBase + 2);
  TPDFImage* first = pdf.LookupImage(kHandleBase + 1);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, pdf.LookupImage(kHandleBase + 2));

  // A null pointer and an empty handle object are refused with 0. Registering an object again
  // returns its existing handle, so the count stays 3.
  EXPECT_EQ(pdf.RegisterHandle(static_cast<TPDFImage*>(nullptr)), 0);
  EXPECT_EQ(pdf.RegisterHandle(THandleObject{}), 0);
  EXPECT_EQ(pdf.RegisterHandle(first), kHandleBase + 1);
  EXPECT_EQ(pdf.RegisterHandle(pdf.CurrentDocument()), kHandleBase);
  EXPECT_EQ(pdf.HandleCount(), 3);

  // Zero and numbers past the last registered handle fail, while some high bits are ignored.
  // 0x78000000 resolves to the document and 0xF8000001 to the first image, as the checks below
  // confirm.
  const struct {
    std::uint32_t handle;
    bool resolves;
  } lookups[] = {
      {0, false},
      {0x57FFFFFF, false},
      {kHandleBase + 3, false},
      {0x07FFFFFF, false},
      {kHandleBase, true},
      {0x78000000, true},  // bit 29 is not examined
      {0xD8000000, true},  // nor bit 31
      {0xF8000001, true},
  };
  for (const auto& l : lookups) {
    const THandleObject object = pdf.LookupHandle(static_cast<std::int32_t>(l.handle));
    EXPECT_EQ(object.index() != 0, l.resolves) << std::hex << l.handle;
  }
  EXPECT_EQ(pdf.LookupDocument(static_cast<std::int32_t>(0x78000000)), pdf.CurrentDocument());
  EXPECT_EQ(pdf.LookupImage(static_cast<std::int32_t>(0xF8000001)), first);

  // Wrong classes.
  EXPECT_EQ(pdf.LookupImage(kHandleBase), nullptr);
  EXPECT_EQ(pdf.LookupFont(kHandleBase + 1), nullptr);
  EXPECT_EQ(pdf.LookupDocument(kHandleBase + 1), nullptr);
  EXPECT_EQ(pdf.SelectDocument(kHandleBase + 1), 0);
  EXPECT_EQ(pdf.SelectDocument(0), 0);
  EXPECT_EQ(pdf.CurrentImage(), pdf.LookupImage(kHandleBase + 2));
  // Selecting the document again selects its first image.
  EXPECT_EQ(pdf.SelectDocument(kHandleBase), 1);
  EXPECT_EQ(pdf.CurrentImage(), first);
}

// A corner outside 0 to 3 is stored as 0 while the call still reports success. An import mode
// outside 0 and 1 is refused with 0 and keeps the previous mode.
TEST_F(FacadeTest, SettingsKeepOnlyValidValues) {
  const struct {
    std::int32_t asked, stored;
  } corners[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (const auto& c : corners) {
    EXPECT_EQ(pdf.SetOriginCorner(c.asked), 1);
    EXPECT_EQ(pdf.CurrentDocument()->OriginCorner(), c.stored) << c.asked;
  }
  EXPECT_EQ(pdf.SetImageImportMode(1), 1);
  EXPECT_EQ(pdf.CurrentDocument()->ImageImportMode(), 1);
  for (const std::int32_t bad : {2, -1, 100}) {
    EXPECT_EQ(pdf.SetImageImportMode(bad), 0) << bad;
    EXPECT_EQ(pdf.CurrentDocument()->ImageImportMode(), 1) << bad;
  }
  EXPECT_EQ(pdf.SetImageImportMode(0), 1);
  EXPECT_EQ(pdf.CurrentDocument()->ImageImportMode(), 0);
}

TEST_F(FacadeTest, AddPagesAppendsPagesOfTheSelectedSize) {
  // Zero, negative and very large counts are refused, and nothing is added.
  for (const std::int32_t refused : {0, -1, 100000, INT32_MIN}) EXPECT_EQ(pdf.AddPages(refused), 0) << refused;
  EXPECT_EQ(Pages().PageCount(), 1);
  EXPECT_EQ(pdf.CurrentDocument()->IndirectList().size(), 5u);

  ASSERT_EQ(pdf.SetPageSize(550, 400), 1);
  // AddPages returns the new page count and selects the first page it added: 1 + 3 gives 4 pages,
  // with page 2 selected.
  EXPECT_EQ(pdf.AddPages(3), 4);
  EXPECT_EQ(Pages().CurrentIndex(), 2);
  // Page objects and content streams alternate after the first five.
  EXPECT_EQ(pdf.CurrentDocument()->IndirectList().size(), 11u);
  for (std::int32_t page = 2; page <= 4; ++page) {
    ASSERT_EQ(pdf.SetCurrentPage(page), 1);
    EXPECT_EQ(Pages().PageWidth(), 550) << page;
    EXPECT_EQ(Pages().PageHeight(), 400) << page;
  }
  // With page 1 selected, new pages still go at the end, in page 1's size.
  ASSERT_EQ(pdf.SetCurrentPage(1), 1);
  // The size set on page 1 is used for the pages added after it, while page 4 keeps the 550 it was
  // given.
  ASSERT_EQ(pdf.SetPageSize(100, 200), 1);
  EXPECT_EQ(pdf.AddPages(2), 6);
  EXPECT_EQ(Pages().CurrentIndex(), 5);
  EXPECT_EQ(Pages().PageWidth(), 100);
  ASSERT_EQ(pdf.SetCurrentPage(4), 1);
  EXPECT_EQ(Pages().PageWidth(), 550);
}

TEST_F(FacadeTest, SetCurrentPageRefusesNumbersOutsideTheDocument) {
  ASSERT_EQ(pdf.AddPages(2), 3);
  ASSERT_EQ(pdf.SetCurrentPage(2), 1);
  // Each refused number returns 0 and keeps page 2 selected.
  for (const std::int32_t bad : {0, 4, -1}) {
    EXPECT_EQ(pdf.SetCurrentPage(bad), 0) << bad;
    EXPECT_EQ(Pages().CurrentIndex(), 2) << bad;
  }
  EXPECT_EQ(pdf.SetCurrentPage(2), 1);
}

TEST_F(FacadeTest, SetPageSizeChangesOnlyTheSelectedPage) {
  EXPECT_EQ(pdf.SetPageSize(300.5, 200.25), 1);
  EXPECT_EQ(Pages().PageWidth(), 300.5);
  // MediaBox and CropBox are written alike, with the fractional sizes exactly as given.
  EXPECT_EQ(Text(Pages().CurrentPage()->GetValue("MediaBox")), "[ 0 0 300.5 200.25 ]");
  EXPECT_EQ(Text(Pages().CurrentPage()->GetValue("CropBox")), "[ 0 0 300.5 200.25 ]");
  // A negative width is written as given and read back as its size once
  // the page is selected again.
  EXPECT_EQ(pdf.SetPageSize(-50, 60), 1);
  EXPECT_EQ(Text(Pages().CurrentPage()->GetValue("MediaBox")), "[ 0 0 -50 60 ]");
  ASSERT_EQ(pdf.SetCurrentPage(1), 1);
  EXPECT_EQ(Pages().PageWidth(), 50);
  // A size that does not read back equal is undone.
  EXPECT_EQ(pdf.SetPageSize(std::nan(""), 70), 0);
  EXPECT_EQ(Pages().PageWidth(), 50);
  EXPECT_EQ(Pages().PageHeight(), 60);
  EXPECT_EQ(Text(Pages().CurrentPage()->GetValue("MediaBox")), "[ 0 0 50 60 ]");
}

// The cm matrix is width 0 0 height x y. Corners 0 and 1 give x = left, corners 2 and 3 give x =
// pageWidth − left (600 − 10 = 590). Corners 1 and 2 give y = pageHeight − top − height (800 − 20
// − 50 = 730), corners 0 and 3 give y = top − height (20 − 50 = −30).
TEST_F(FacadeTest, PlaceImageDrawsFromTheOriginCorner) {
  const std::string jpeg = Fixture("rgb_64x48.jpg");
  const struct {
    double pageWidth, pageHeight;
    std::int32_t corner;
    double left, top, width, height;
    const char* matrix;
  } cases[] = {
      {550, 400, 1, 0, 0, 550, 400, "550 0 0 400 0 0 cm"},
      {600, 800, 1, 10, 20, 100, 50, "100 0 0 50 10 730 cm"},
      {600, 800, 0, 10, 20, 100, 50, "100 0 0 50 10 -30 cm"},
      {600, 800, 2, 10, 20, 100, 50, "100 0 0 50 590 730 cm"},
      {600, 800, 3, 10, 20, 100, 50, "100 0 0 50 590 -30 cm"},
      {600, 800, 1, 0.5, 0.25, 10.125, 3, "10.125 0 0 3 0.5 796.75 cm"},
  };
  for (const auto& c : cases) {
    // A fresh facade for each case, so the content holds only this one placement.
    TTolvarPDFLibrary facade;
    ASSERT_EQ(facade.SetPageSize(c.pageWidth, c.pageHeight), 1);
    facade.SetOriginCorner(c.corner);
    TMemoryStream stream(jpeg);
    const std::int32_t handle = facade.ImportImage(stream, 0);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(facade.SetCurrentImage(handle), 1);
    ASSERT_EQ(facade.PlaceImage(c.left, c.top, c.width, c.height), 1);
    TPDFPageTree& pages = *PageTreeOf(*facade.CurrentDocument());
    const std::string name = facade.CurrentImage()->ResourceName();
    EXPECT_EQ(pages.Painter().GetContent(), std::string("q\n") + c.matrix + "\n/" + name + " Do\nQ\n") << c.matrix;
    // The page's stored content stream has the same text already.
    EXPECT_EQ(pages.ContentStreams().back()->GetDecodedData(), pages.Painter().GetContent()) << c.matrix;
  }
}

TEST_F(FacadeTest, PlacingTheSameImageTwiceListsItOnce) {
  const std::int32_t handle = Import(Fixture("grey_32x24.jpg"));
  ASSERT_NE(handle, 0);
  ASSERT_EQ(pdf.PlaceImage(0, 0, 10, 10), 1);
  ASSERT_EQ(pdf.PlaceImage(5, 5, 10, 10), 1);
  const std::string name = pdf.CurrentImage()->ResourceName();
  const std::string resources = Text(Pages().PageResources());
  // The first and last positions match only if the image is named once in the resources, even
  // though the content draws it twice.
  EXPECT_EQ(resources.find("/" + name), resources.rfind("/" + name)) << resources;
  EXPECT_NE(resources.find("/" + name + " " + Text(pdf.CurrentImage()->Reference())), std::string::npos)
      << resources;
  const std::string content = Content();
  EXPECT_NE(content.find(name + " Do"), content.rfind(name + " Do"));
}

TEST_F(FacadeTest, ImageSelectionFailuresKeepTheSelection) {
  // With no image selected, placing fails and the page content stays a single newline.
  EXPECT_EQ(pdf.PlaceImage(0, 0, 10, 10), 0);
  EXPECT_EQ(Content(), "\n");
  EXPECT_EQ(Import("not a picture"), 0);
  EXPECT_EQ(pdf.CurrentImage(), nullptr);

  const std::int32_t first = Import(Fixture("rgb_64x48.jpg"));
  const std::int32_t second = Import(Fixture("grey_32x24.jpg"));
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  TPDFImage* selected = pdf.CurrentImage();
  // Each successful import selects the new image, so the second import is the selected one.
  EXPECT_EQ(selected, pdf.LookupImage(second));
  EXPECT_EQ(Import(std::string("\xFF\xD8\xFF\xD9", 4)), 0);
  EXPECT_EQ(pdf.CurrentImage(), selected);
  // The document's handle is of the wrong class for an image selection.
  EXPECT_EQ(pdf.SetCurrentImage(kHandleBase), 0);  // the document
  EXPECT_EQ(pdf.SetCurrentImage(0), 0);
  EXPECT_EQ(pdf.SetCurrentImage(kHandleBase + 99), 0);
  EXPECT_EQ(pdf.CurrentImage(), selected);
  EXPECT_EQ(pdf.SetCurrentImage(first), 1);
  EXPECT_EQ(pdf.CurrentImage(), pdf.LookupImage(first));
}

TEST_F(FacadeTest, JpegImportKeepsVersionOnePointFour) {
  // Importing a JPEG, CMYK included, leaves the document at PDF 1.4.
  ASSERT_NE(Import(Fixture("cmyk_16x16.jpg")), 0);
  EXPECT_EQ(pdf.CurrentDocument()->PdfVersion(), "1.4");
}

// The facade keeps what its last import said: a warning for a picture cut
// short, a reason for a refused one, nothing for a whole one.
TEST_F(FacadeTest, LastImportReportBelongsToTheLastImport) {
  const std::string jpeg = Fixture("rgb_64x48.jpg");
  // A picture cut two bytes short still imports, with exactly one warning and no refusal.
  ASSERT_NE(Import(jpeg.substr(0, jpeg.size() - 2)), 0);
  ASSERT_EQ(pdf.LastImportReport().Warnings.size(), 1u);
  EXPECT_EQ(pdf.LastImportReport().Refusal, "");
  std::string huge = jpeg;
  const std::size_t sof = huge.find("\xFF\xC0");
  // In a baseline frame header, height and width follow the marker, the two-byte length and the
  // one-byte precision. Both are set to 65535, and the refusal names that size.
  huge.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(Import(huge), 0);
  EXPECT_NE(pdf.LastImportReport().Refusal.find("65535 x 65535"), std::string::npos);
  // A whole picture clears both the refusal and the warnings left by the earlier imports.
  ASSERT_NE(Import(jpeg), 0);
  EXPECT_EQ(pdf.LastImportReport().Refusal, "");
  EXPECT_TRUE(pdf.LastImportReport().Warnings.empty());
}

TEST_F(FacadeTest, SelectedFontFollowsPageChanges) {
  ASSERT_EQ(pdf.AddPages(2), 3);
  EXPECT_EQ(pdf.CurrentFontHandle(), 0);
  // Standard font indices 14 and −1 are refused, and no font is added to the document.
  EXPECT_EQ(pdf.SelectStandardFont(14), 0);
  EXPECT_EQ(pdf.SelectStandardFont(-1), 0);
  EXPECT_TRUE(pdf.CurrentDocument()->FontList().empty());

  // A text size with no font selected adds Helvetica.
  EXPECT_EQ(pdf.SetTextSize(10), 1);
  TPDFFont* helvetica = pdf.CurrentFont();
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(helvetica->BaseFont(), "Helvetica");
  EXPECT_EQ(Pages().Painter().TextSize(), 10);
  EXPECT_NE(Text(Pages().PageResources()).find("/" + helvetica->ResourceName()), std::string::npos);

  ASSERT_EQ(pdf.SetCurrentPage(3), 1);
  // The font added on page 1 is listed in page 3's resources as well.
  EXPECT_NE(Text(Pages().PageResources()).find("/" + helvetica->ResourceName()), std::string::npos);
  // Selecting a page resets the painter: the font comes back at 12 points.
  EXPECT_EQ(Pages().Painter().TextSize(), 12);
  EXPECT_EQ(pdf.LookupFont(pdf.CurrentFontHandle()), helvetica);

  // Another standard font gets its own font object and its own resource name.
  const std::int32_t second = pdf.SelectStandardFont(4);
  ASSERT_NE(second, 0);
  EXPECT_NE(pdf.LookupFont(second), helvetica);
  EXPECT_NE(pdf.LookupFont(second)->ResourceName(), helvetica->ResourceName());
  // The document's handle is not a font, so the selection is refused.
  EXPECT_EQ(pdf.SelectFont(kHandleBase), 0);

  testsupport::TempDir dir;
  // After a save no font is selected, and page 1, when selected again, has no /Font entry in its
  // resources.
  ASSERT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(dir.File("fonts.pdf"))), 1);
  EXPECT_EQ(pdf.CurrentFont(), nullptr);
  ASSERT_EQ(pdf.SetCurrentPage(1), 1);
  EXPECT_EQ(Text(Pages().PageResources()).find("/Font"), std::string::npos);
}

}  // namespace
}  // namespace pdf
