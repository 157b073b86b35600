// Written files checked by outside readers: qpdf's structural check, and
// the pages rendered by poppler (pdftoppm) and mupdf (mutool draw) compared
// with the pictures that went in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/document/pdf_document.h"
#include "pdf/pages/page_tree.h"
#include "tests/pdf/pages/test_image.h"
#include "platform/utf16.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"

namespace {

using namespace pdf;
using pagetest::RgbPicture;

// The test is skipped when qpdf is missing. Otherwise qpdf must exit with 0, write nothing on
// stderr, where it puts warnings, and print its success sentence on stdout.
void ExpectQpdfAccepts(const std::string& path) {
  if (!testsupport::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto result = testsupport::RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "") << "qpdf warnings: " << result.err;
  EXPECT_NE(result.out.find("No syntax or stream encoding errors found"), std::string::npos) << result.out;
}

// Mean absolute difference per channel, and the worst pixel's.
struct Difference {
  double mean = 0;
  int worst = 0;
};

// Compares byte by byte over the length of a, so b must be at least that long; callers assert
// equal width and height first. For example, deltas of 0, 3 and 6 give mean 3 and worst 6.
Difference Compare(const RgbPicture& a, const RgbPicture& b) {
  Difference d;
  // A long holds the sum because deltas of up to 255 are added over every channel byte of the
  // picture.
  long total = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int delta = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    total += delta;
    d.worst = std::max(d.worst, delta);
  }
  d.mean = static_cast<double>(total) / static_cast<double>(a.pixels.size());
  return d;
}

// The bare document is saved and checked first. The same document is then checked again with
// information entries. FormatPdfDate's text is converted to UTF-16 because SetInfoEntry takes
// UTF-16 values.
TEST(OutsideReaders, QpdfAcceptsANewDocument) {
  testsupport::TempDir dir;
  auto doc = MakeDocument();
  doc->NewDocument();
  ASSERT_TRUE(doc->SaveToFile(dir.File("new.pdf")));
  ExpectQpdfAccepts(dir.File("new.pdf"));
  // With information entries, and so a metadata stream.
  doc->SetInfoEntry("Title", u"\u00C4rger \u5F20");
  doc->SetInfoEntry("ModDate", platform::Utf8ToUtf16(TPDFDocument::FormatPdfDate()));
  ASSERT_TRUE(doc->SaveToFile(dir.File("info.pdf")));
  ExpectQpdfAccepts(dir.File("info.pdf"));
}

TEST(OutsideReaders, QpdfAcceptsPagesFontsAndALongDocument) {
  testsupport::TempDir dir;
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFPageTree& pages = *PageTreeOf(*doc);
  // This appends 300 pages of 200 by 100 after page 1, so page 301 is the last one. That page gets
  // a negative width so the check covers a box written exactly as it was set.
  pages.InsertPages(300, 200, 100);
  TPDFFont* font = doc->AddStandardFont(kDefaultTextFont);
  pages.SelectPage(150);
  pages.AddFontResource(*font);
  pages.SelectPage(301);
  pages.SetPageWidth(-300);  // kept as written: a negative box
  ASSERT_TRUE(doc->SaveToFile(dir.File("long.pdf")));
  ExpectQpdfAccepts(dir.File("long.pdf"));
}

class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three pictures of 96, 112 and 128 by 64 pixels are made. Each goes into its own document, so
    // every document uses one picture size.
    for (int i = 0; i < 3; ++i) {
      pictures_.push_back(pagetest::QuadrantPicture(96 + 16 * i, 64));
    }
  }
  std::vector<RgbPicture> pictures_;
};

TEST_F(Rendered, EveryPageShowsItsPictureInPlace) {
  const bool poppler = testsupport::HaveProgram("pdftoppm");
  const bool mupdf = testsupport::HaveProgram("mutool");
  if (!poppler && !mupdf) GTEST_SKIP() << "neither pdftoppm nor mutool is installed";
  testsupport::TempDir dir;
  // The pages are the size of the first picture; each picture is stretched
  // over its page, so compare with the picture decoded and rendered at the
  // page size: use pictures of one size per document.
  for (std::size_t p = 0; p < pictures_.size(); ++p) {
    const RgbPicture& picture = pictures_[p];
    // Both pages carry the same JPEG bytes. The expected picture is that JPEG decoded, so lossy
    // compression is not counted as a difference.
    std::vector<std::string> jpegs = {pagetest::EncodeJpeg(picture), pagetest::EncodeJpeg(picture)};
    auto doc = pagetest::BuildPictureDocument(jpegs, picture.width, picture.height);
    const std::string pdfPath = dir.File("doc" + std::to_string(p) + ".pdf");
    ASSERT_TRUE(doc->SaveToFile(pdfPath));
    ExpectQpdfAccepts(pdfPath);
    const RgbPicture expected = pagetest::DecodeJpeg(jpegs[0]);
    for (int page = 1; page <= 2; ++page) {
      if (poppler) {
        const std::string prefix = dir.File("poppler");
        // At 72 dpi one point renders as one pixel, so the page rendered at its point size matches
        // the picture in pixels. With -singlefile, pdftoppm writes prefix.ppm without a page
        // suffix.
        const auto run = testsupport::RunProcess(
            "pdftoppm", {"-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", pdfPath, prefix});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const RgbPicture got = pagetest::ReadPpm(testsupport::ReadFileBytes(prefix + ".ppm"));
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        const Difference d = Compare(got, expected);
        // Only the mean per channel is held under 3, which tolerates small resampling differences
        // between renderers.
        EXPECT_LT(d.mean, 3.0) << "poppler page " << page;
      }
      if (mupdf) {
        const std::string out = dir.File("mupdf.ppm");
        // mutool draw renders at the same 72 dpi, and the trailing page number selects the single
        // page to draw.
        const auto run = testsupport::RunProcess(
            "mutool", {"draw", "-q", "-r", "72", "-o", out, pdfPath, std::to_string(page)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const RgbPicture got = pagetest::ReadPpm(testsupport::ReadFileBytes(out));
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        const Difference d = Compare(got, expected);
        EXPECT_LT(d.mean, 3.0) << "mupdf page " << page;
      }
    }
  }
}

}  // namespace
