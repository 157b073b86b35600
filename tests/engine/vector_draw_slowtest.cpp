// The vector drawing cases on pages of one PDF, checked by outside
// readers: qpdf finds the file sound, poppler renders every page like the
// pixel path draws the frame, lists the images each page shows (JPEG data
// passed through, soft masks, islands; none where everything is vectors),
// the fonts (Type 3 for embedded fonts, the device font embedded, both
// with Unicode) and reads the text.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "examples/document_movie.h"
#include "tests/engine/vector_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

using engine::DrawTarget;
using testsupport::RunProcess;

// pdfimages -list: per page, the "type/enc" of each image object shown.
std::map<int, std::vector<std::string>> ImagesByPage(const std::string& listing) {
  std::map<int, std::set<std::pair<std::string, std::string>>> objects;  // object id, type/enc
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int page = 0;
    std::string num, type, width, height, color, comp, bpc, enc, interp, object;
    if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object)) continue;
    objects[page].insert({object, type + "/" + enc});
  }
  std::map<int, std::vector<std::string>> result;
  for (const auto& [page, images] : objects) {
    for (const auto& image : images) result[page].push_back(image.second);
    std::sort(result[page].begin(), result[page].end());
  }
  return result;
}

TEST(VectorPdf, OutsideReadersSeeEveryFeatureAsDrawn) {
  for (const char* program : {"qpdf", "pdftoppm", "pdfimages", "pdffonts", "pdftotext"})
    if (!testsupport::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  std::string skipped;
  const auto cases = vectortest::VectorCases(&skipped);
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
  std::vector<std::unique_ptr<engine::Player>> players;
  std::vector<const engine::Player*> pages;
  for (const vectortest::VectorCase& c : cases) {
    players.push_back(vectortest::FirstFrame(c.movie, DrawTarget::Kind::kVectors));
    pages.push_back(players.back().get());
  }
  testsupport::TempDir dir;
  const std::string pdf = dir.File("cases.pdf");
  const std::string bytes = vectortest::DrawPdfPages(pages);
  testsupport::WriteFile(pdf, testsupport::Bytes(bytes.begin(), bytes.end()));

  // Cairo 1.16 names an image in a page's resources once per use: a bitmap
  // shown twice on a page gives a duplicated key (with the same object),
  // which qpdf reports as a warning (exit code 3). Nothing else may be.
  const auto check = RunProcess("qpdf", {"--check", pdf});
  std::string problems;
  std::istringstream report(check.out + check.err);
  for (std::string line; std::getline(report, line);)
    if (line.find("WARNING") != std::string::npos && line.find("dictionary has duplicated key /x") == std::string::npos)
      problems += line + "\n";
  EXPECT_TRUE(check.exitCode == 0 || (check.exitCode == 3 && problems.empty())) << check.out << check.err;

  // 144 dpi: the 100-point pages become the 200-pixel pictures drawn here.
  ASSERT_EQ(RunProcess("pdftoppm", {"-r", "144", "-png", pdf, dir.File("page")}).exitCode, 0);
  const auto images = ImagesByPage(RunProcess("pdfimages", {"-list", pdf}).out);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const vectortest::VectorCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const int page = static_cast<int>(i) + 1;
    const std::string number = (cases.size() >= 10 && page < 10 ? "-0" : "-") + std::to_string(page);
    std::shared_ptr<cairo_surface_t> rendered(
        cairo_image_surface_create_from_png(dir.File("page" + number + ".png").c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(rendered.get()), CAIRO_STATUS_SUCCESS) << "page" << number;
    const auto pixels = vectortest::DrawPicture(*vectortest::FirstFrame(c.movie, DrawTarget::Kind::kPixels), 200);
    const vectortest::Difference d = vectortest::Compare(rendered.get(), pixels.get());
    EXPECT_LT(d.meanError, 6.0);
    EXPECT_LT(d.farPixels, 0.03);
    const auto shown = images.find(page);
    EXPECT_EQ(shown == images.end() ? std::vector<std::string>() : shown->second, c.images);
    if (!c.text.empty()) {
      const std::string text =
          RunProcess("pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"}).out;
      for (const std::string& line : c.text) EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    }
  }
  if (skipped.empty()) {
    // name, type, encoding, emb, sub, uni, object id: a Type 3 font and an
    // embedded subset of the device font, both with Unicode.
    const std::string fonts = RunProcess("pdffonts", {pdf}).out;
    bool type3 = false, deviceSubset = false;
    std::istringstream lines(fonts);
    std::string line;
    while (std::getline(lines, line)) {
      const bool unicode = line.find(" yes yes yes ") != std::string::npos || line.find(" yes no  yes ") != std::string::npos;
      if (line.find("Type 3") != std::string::npos && unicode) type3 = true;
      if (line.find('+') != std::string::npos && line.find(" yes yes yes ") != std::string::npos) deviceSubset = true;
    }
    EXPECT_TRUE(type3) << fonts;
    EXPECT_TRUE(deviceSubset) << fonts;
  }
}

// A document movie's pages drawn on vectors read back, line by line, as
// the text the movie shows (embedded-font body text and the device-font
// page numbers).
TEST(VectorPdf, DocumentPagesReadAsTheirLines) {
  if (!testsupport::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";
  document::DocumentOptions options;
  options.pages = 2;
  options.pageNumbers = true;
  std::vector<std::vector<std::string>> pageLines;
  const auto movie = engine::Movie::Parse(document::DocumentMovie(options, &pageLines));
  engine::Player player;
  player.LoadMovie(0, movie);
  player.SetDrawTarget(DrawTarget{DrawTarget::Kind::kVectors});
  const std::string bytes = vectortest::DrawPdf(400, 300, options.pages, [&player](cairo_t* cr, int page) {
    player.GotoFrame(page);
    player.Draw(cr, 0, 0, 400, 300, engine::ScaleMode::kShowAll);
  });
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("document.pdf"), testsupport::Bytes(bytes.begin(), bytes.end()));
  for (int page = 0; page < options.pages; ++page) {
    const std::string number = std::to_string(page + 1);
    const std::string text =
        RunProcess("pdftotext", {"-layout", "-f", number, "-l", number, dir.File("document.pdf"), "-"}).out;
    ASSERT_FALSE(pageLines[static_cast<std::size_t>(page)].empty());
    for (const std::string& line : pageLines[static_cast<std::size_t>(page)])
      EXPECT_NE(text.find(line), std::string::npos) << "page " << number << ": " << line << "\nin\n" << text;
  }
}

}  // namespace
