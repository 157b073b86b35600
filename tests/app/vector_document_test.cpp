// The vector document's own mending of what Cairo writes: resource
// dictionaries that name one image twice, checked on object texts and on a
// whole document whose page draws one image twice.
#include "app/vector_document.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/conversion_options.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"  // TempDir

namespace {

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// BlankRepeatedEntries overwrites a repeated key-and-reference pair with spaces. This keeps the
// object's length, and so every byte offset after it, unchanged. It returns a positive count
// exactly when something was blanked. Only an identical key with the same object and generation
// counts as a repeat, and only inside a dictionary that holds no dictionary of its own. Strings,
// streams and unbalanced text are left as they are.
TEST(BlankRepeatedEntries, BlanksExactRepeatsOfADictionaryAndNothingElse) {
  struct Case {
    const char* name;
    std::string object;
    std::string mended;
  };
  const Case cases[] = {
      {"an image drawn twice", "7 0 obj\n<< /XObject << /x9 9 0 R /x9 9 0 R >> >>\nendobj\n",
       "7 0 obj\n<< /XObject << /x9 9 0 R " + Spaces(9) + " >> >>\nendobj\n"},
      {"three times among others, line breaks",
       "<< /ExtGState << /a0 << /CA 1 /ca 1 >> >>\n   /XObject << /x9 9 0 R /x10 10 0 R\n /x9   9 0 R /x9 9 0 R >>\n>>",
       "<< /ExtGState << /a0 << /CA 1 /ca 1 >> >>\n   /XObject << /x9 9 0 R /x10 10 0 R\n " + Spaces(11) + " " +
           Spaces(9) + " >>\n>>"},
      {"the same key in two dictionaries is no repeat", "<< /Pattern << /p6 6 0 R >> /XObject << /p6 6 0 R >> >>",
       "<< /Pattern << /p6 6 0 R >> /XObject << /p6 6 0 R >> >>"},
      {"a key repeated with another object is left", "<< /XObject << /x9 9 0 R /x9 10 0 R >> >>",
       "<< /XObject << /x9 9 0 R /x9 10 0 R >> >>"},
      {"another generation is another object", "<< /x9 9 0 R /x9 9 1 R >>", "<< /x9 9 0 R /x9 9 1 R >>"},
      {"a dictionary holding one is not looked through", "<< /x9 9 0 R /G << /x9 9 0 R >> /x9 9 0 R >>",
       "<< /x9 9 0 R /G << /x9 9 0 R >> /x9 9 0 R >>"},
      {"strings are left alone", "<< /T (a >> b) /x9 9 0 R /x9 9 0 R >>",
       "<< /T (a >> b) /x9 9 0 R /x9 9 0 R >>"},
      {"streams are left alone", "<< /Length 9 >>\nstream\n<< /x 1 0 R /x 1 0 R >>\nendstream",
       "<< /Length 9 >>\nstream\n<< /x 1 0 R /x 1 0 R >>\nendstream"},
      {"unbalanced", "<< /x9 9 0 R /x9 9 0 R", "<< /x9 9 0 R /x9 9 0 R"},
  };
  for (const Case& c : cases) {
    std::string object = c.object;
    const std::size_t blanked = app::BlankRepeatedEntries(object);
    EXPECT_EQ(object, c.mended) << c.name;
    EXPECT_EQ(object.size(), c.object.size()) << c.name;
    EXPECT_EQ(blanked > 0, c.mended != c.object) << c.name;
  }
}

// Pages drawing one image twice (the way a frame shows a bitmap twice): one
// image object, one entry naming it (qpdf's verdict on such files is in
// convert_slowtest.cpp).
TEST(VectorDocument, AnImageDrawnTwiceOnAPageIsNamedOnceInItsResources) {
  testsupport::TempDir dir;
  const std::string pdf = dir.File("twice.pdf");
  // The image is destroyed only after the block has closed the recording and the document that
  // paint it.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  {
    app::FrameRecording recording = app::NewFrameRecording(100, 50);
    cairo_t* cr = cairo_create(recording.get());
    // The same image is painted twice on one frame, at x 0 and x 40.
    for (double x : {0.0, 40.0}) {
      cairo_set_source_surface(cr, image, x, 0);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    app::VectorDocument document(pdf);
    app::PageLayout layout;
    layout.pageWidth = layout.width = 100;
    layout.pageHeight = layout.height = 50;
    document.AddPage(layout, recording, 100, 50);
    // One recording is placed on two pages.
    document.AddPage(layout, recording, 100, 50);
    document.Commit();
  }
  cairo_surface_destroy(image);
  const std::string bytes = testsupport::ReadFileBytes(pdf);
  std::smatch images;
  ASSERT_TRUE(std::regex_search(bytes, images, std::regex(R"(/XObject << (/x\d+ \d+ 0 R)\s*>>)"))) << bytes;
  // [^>]* keeps the search inside one XObject dictionary, and \1 looks for the same entry repeated
  // there.
  EXPECT_EQ(std::regex_search(bytes, std::regex(R"(/XObject <<[^>]*(/x\d+ \d+ 0 R)[^>]*\1)")), false);
  // Only Cairo's part, up to the first %%EOF, is parsed. Across both pages it must hold a single
  // image object.
  EXPECT_EQ(testsupport::PdfFile(bytes.substr(0, bytes.find("%%EOF") + 5)).ObjectsContaining("/Subtype /Image").size(),
            1u);
}

}  // namespace
