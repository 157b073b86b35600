// The searchable text of a converted document movie, checked by outside
// programs: the real swf2pdf converts a document movie whose lines are
// known (embedded-font static text and a device-font page number), once
// with its text layer and once with --no-text. pdftotext must return the
// lines in reading order, its word boxes must lie on the words' ink,
// pdffonts must list one embedded Type 0 font, qpdf must find nothing
// wrong, and poppler and mupdf must draw both files alike, pixel for
// pixel. Corpus movies with text get the words their pictures show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "examples/document_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

const std::string kProgram = std::string(SWF2PDF_BINARY_DIR) + "/src/cli/swf2pdf";
constexpr int kPages = 3;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// How many of `expected` appear in `found` in the same order (longest
// common subsequence).
std::size_t InOrder(const std::vector<std::string>& expected, const std::vector<std::string>& found) {
  std::vector<std::size_t> row(found.size() + 1, 0);
  for (const std::string& word : expected) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= found.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = word == found[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return row.back();
}

// How many of `expected` appear in `found`, counting repeats (multiset).
std::size_t Recalled(const std::vector<std::string>& expected, const std::vector<std::string>& found) {
  std::map<std::string, int> left;
  for (const std::string& word : found) ++left[word];
  std::size_t recalled = 0;
  for (const std::string& word : expected)
    if (left[word]-- > 0) ++recalled;
  return recalled;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

bool ReadPgm(const std::string& path, Grey& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> out.width >> out.height >> max;
  if (!in || magic != "P5" || max != 255 || out.width <= 0 || out.height <= 0) return false;
  in.get();
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  in.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size()));
  return static_cast<std::size_t>(in.gcount()) == out.pixels.size();
}

// Dark pixels inside a box of page points (one point a pixel).
int InkIn(const Grey& page, double x0, double y0, double x1, double y1) {
  int ink = 0;
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(page.height, static_cast<int>(y1 + 1)); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(page.width, static_cast<int>(x1 + 1)); ++x)
      ink += page.pixels[static_cast<std::size_t>(y) * page.width + x] < 128;
  return ink;
}

class DocumentText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "swf2pdf is not built at " << kProgram;
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts", "mutool"})
      if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";
  }
};

TEST_F(DocumentText, PagesGetSearchableTextWhereTheWordsAreDrawnAndLookTheSame) {
  testsupport::TempDir dir;
  const std::string swf = dir.File("document.swf"), pdf = dir.File("text.pdf"), plain = dir.File("plain.pdf");
  document::DocumentOptions options;
  options.pages = kPages;
  options.pageNumbers = true;
  std::vector<std::vector<std::string>> lines;
  testsupport::WriteFile(swf, document::DocumentMovie(options, &lines));

  const auto convert = testsupport::RunProcess(kProgram, {swf, "-o", pdf});
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  const auto convertPlain = testsupport::RunProcess(kProgram, {swf, "--no-text", "-o", plain});
  ASSERT_EQ(convertPlain.exitCode, 0) << convertPlain.err;

  const auto check = testsupport::RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.err, "");

  // One font for every page: the embedded Type 0 font with its Unicode map.
  const auto fonts = testsupport::RunProcess("pdffonts", {pdf});
  ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
  const std::vector<std::string> fontRows = [&] {
    std::vector<std::string> rows;
    std::istringstream in(fonts.out);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
  }();
  ASSERT_EQ(fontRows.size(), 3u) << fonts.out;
  EXPECT_TRUE(std::regex_search(fontRows[2], std::regex("CID TrueType +Identity-H +yes +no +yes"))) << fonts.out;
  const auto plainFonts = testsupport::RunProcess("pdffonts", {plain});
  EXPECT_EQ(std::count(plainFonts.out.begin(), plainFonts.out.end(), '\n'), 2) << "--no-text: no font";

  // The text adds little to a document of pictures.
  const double size = static_cast<double>(std::filesystem::file_size(pdf));
  const double plainSize = static_cast<double>(std::filesystem::file_size(plain));
  EXPECT_LT(size, plainSize * 1.05) << size << " bytes against " << plainSize;

  for (int page = 1; page <= kPages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string number = std::to_string(page);
    const auto text = testsupport::RunProcess("pdftotext", {"-f", number, "-l", number, pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::string> expected;
    for (const std::string& line : lines[static_cast<std::size_t>(page - 1)])
      for (const std::string& word : Words(line)) expected.push_back(word);
    const std::vector<std::string> found = Words(text.out);
    ASSERT_GT(expected.size(), 100u);
    EXPECT_GE(Recalled(expected, found), expected.size() * 99 / 100) << text.out;
    EXPECT_GE(InOrder(expected, found), expected.size() * 99 / 100) << "reading order:\n" << text.out;
    EXPECT_LE(found.size(), expected.size() + expected.size() / 100) << "no words twice:\n" << text.out;
    const auto plainText = testsupport::RunProcess("pdftotext", {"-f", number, "-l", number, plain, "-"});
    EXPECT_TRUE(Words(plainText.out).empty()) << "--no-text: " << plainText.out;

    // Each word's box lies on the word's ink.
    const std::string stem = dir.File("page" + number);
    ASSERT_EQ(testsupport::RunProcess("pdftoppm",
                                      {"-gray", "-r", "72", "-f", number, "-l", number, "-singlefile", pdf, stem})
                  .exitCode,
              0);
    Grey picture;
    ASSERT_TRUE(ReadPgm(stem + ".pgm", picture));
    const auto boxes = testsupport::RunProcess("pdftotext", {"-bbox", "-f", number, "-l", number, pdf, "-"});
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re");
    int words = 0, inked = 0;
    for (auto it = std::sregex_iterator(boxes.out.begin(), boxes.out.end(), word); it != std::sregex_iterator();
         ++it) {
      ++words;
      const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]), x1 = std::stod((*it)[3]),
                   y1 = std::stod((*it)[4]);
      // Ink inside, and the box no more than a little wider than the ink
      // around it: the ink of a neighbour word does not count.
      const int inside = InkIn(picture, x0, y0, x1, y1);
      const int around = InkIn(picture, x0 - 3, y0 - 3, x1 + 3, y1 + 3);
      if (inside > 0 && inside * 10 >= around * 9) ++inked;
    }
    EXPECT_EQ(words, static_cast<int>(found.size()));
    EXPECT_GE(inked, words * 98 / 100) << inked << " of " << words << " word boxes on their ink";
  }

  // The pictures are the same with and without the text, in poppler and mupdf.
  ASSERT_EQ(testsupport::RunProcess("pdftoppm", {"-r", "72", pdf, dir.File("a")}).exitCode, 0);
  ASSERT_EQ(testsupport::RunProcess("pdftoppm", {"-r", "72", plain, dir.File("b")}).exitCode, 0);
  ASSERT_EQ(testsupport::RunProcess("mutool", {"draw", "-q", "-r", "72", "-o", dir.File("ma%d.pnm"), pdf}).exitCode,
            0);
  ASSERT_EQ(
      testsupport::RunProcess("mutool", {"draw", "-q", "-r", "72", "-o", dir.File("mb%d.pnm"), plain}).exitCode, 0);
  for (int page = 1; page <= kPages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string poppler = "-" + std::to_string(page) + ".ppm", mupdf = std::to_string(page) + ".pnm";
    const std::string withText = ReadAll(dir.File("a" + poppler));
    ASSERT_FALSE(withText.empty());
    EXPECT_TRUE(withText == ReadAll(dir.File("b" + poppler))) << "poppler draws the page otherwise";
    const std::string mupdfText = ReadAll(dir.File("ma" + mupdf));
    ASSERT_FALSE(mupdfText.empty());
    EXPECT_TRUE(mupdfText == ReadAll(dir.File("mb" + mupdf))) << "mupdf draws the page otherwise";
  }
}

// Corpus movies with text (static text in embedded fonts, HTML text
// fields in device fonts): pdftotext reads the words their reference
// pictures show, in reading order, and the pages look as they do without
// the text.
TEST_F(DocumentText, CorpusMoviesWithTextGetTheirWords) {
  const std::filesystem::path corpus = std::filesystem::path(SWF2PDF_SHARED_DIR) / "corpus" / "swf-reference";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
  struct Case {
    const char* movie;
    const char* words;  // as the reference picture shows them
  };
  const Case cases[] = {
      {"from_shumway__acid__acid-text", "Hello World Hello World Hello World"},
      {"text__style_changes_in_html",
       "Bold and Italic and Both and Regular Regular and Bold and Italic and Both "
       "Italic and Both and Regular and Bold"},
      {"from_shumway__acid__acid-chars", "\u00AE AAA"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    const std::string swf = (corpus / c.movie / "movie.swf").string();
    const std::string pdf = dir.File(std::string(c.movie) + ".pdf"), plain = dir.File(std::string(c.movie) + "-plain.pdf");
    ASSERT_EQ(testsupport::RunProcess(kProgram, {swf, "-o", pdf}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProcess(kProgram, {swf, "--no-text", "-o", plain}).exitCode, 0);
    const auto check = testsupport::RunProcess("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const auto text = testsupport::RunProcess("pdftotext", {pdf, "-"});
    const std::vector<std::string> expected = Words(c.words), found = Words(text.out);
    EXPECT_EQ(InOrder(expected, found), expected.size()) << text.out;
    ASSERT_EQ(testsupport::RunProcess("pdftoppm", {"-r", "36", "-singlefile", pdf, dir.File("a")}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProcess("pdftoppm", {"-r", "36", "-singlefile", plain, dir.File("b")}).exitCode, 0);
    const std::string withText = ReadAll(dir.File("a.ppm"));
    ASSERT_FALSE(withText.empty());
    EXPECT_TRUE(withText == ReadAll(dir.File("b.ppm"))) << "poppler draws the page otherwise";
  }
}

}  // namespace
