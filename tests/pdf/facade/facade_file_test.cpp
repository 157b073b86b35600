// Files written through the facade, read back byte by byte and by outside
// readers: qpdf checks the structure, pdftoppm (poppler) and mutool (mupdf)
// render the pages, and the pixels are compared with the pictures decoded
// by libjpeg.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "pdf/facade/vexlo.h"
#include "platform/utf16.h"
#include "tests/pdf/images/jpeg_fixtures.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using testsupport::HaveProgram;
using testsupport::PdfFile;
using testsupport::ReadFileBytes;
using testsupport::RunProcess;
using testsupport::TempDir;

// A picture as RGB rows.
struct Pixels {
  int width = 0, height = 0;
  // width × height × 3 bytes, rows from top to bottom; empty when a PPM cannot be read.
  std::vector<unsigned char> rgb;
};

Pixels DecodeJpeg(const std::string& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Asking for RGB makes libjpeg expand the grey picture too, so it compares sample for sample
  // with the three-channel renderings.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Pixels pixels{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  pixels.rgb.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so each pass writes the next row at its place
    // in the buffer.
    unsigned char* row = pixels.rgb.data() + static_cast<std::size_t>(info.output_scanline) * pixels.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// A binary PPM (P6, maxval 255) as written by pdftoppm and mutool.
Pixels ReadPpm(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  Pixels pixels;
  int maxval = 0, consumed = 0;
  // %n records how many bytes the header took, up to the end of the maxval digits. One white-space
  // byte follows before the pixels, hence the + 1: with "P6", "64 48" and "255" on three lines,
  // consumed is 12 and the pixels start at byte 13. Any other magic, or a maxval other than 255,
  // gives an empty picture.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &pixels.width, &pixels.height, &maxval, &consumed) != 3 ||
      maxval != 255)
    return {};
  const std::size_t size = static_cast<std::size_t>(pixels.width) * pixels.height * 3;
  // A file too short for its stated size gives an empty picture, which then fails the size
  // assertions.
  if (bytes.size() < static_cast<std::size_t>(consumed) + 1 + size) return {};
  pixels.rgb.assign(bytes.begin() + consumed + 1, bytes.begin() + consumed + 1 + static_cast<std::ptrdiff_t>(size));
  return pixels;
}

// The frame size as libjpeg reads it from the header.
Pixels JpegSize(const std::string& bytes) {
  // Reads only the header: image_width and image_height are the frame as stored, with no output
  // scaling.
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  Pixels size{static_cast<int>(info.image_width), static_cast<int>(info.image_height), {}};
  jpeg_destroy_decompress(&info);
  return size;
}

// Mean absolute difference per sample. b is indexed by a's size, so callers assert equal sizes
// first.
double MeanDifference(const Pixels& a, const Pixels& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

// One page per picture, each the picture's pixel size in points, the
// picture over the whole page: what `swf2pdf images` and the conversion do.
std::int32_t WritePictures(const std::vector<std::string>& pictures, const std::string& path) {
  // pictures must not be empty. Returns 0 at the first step that fails, otherwise whatever
  // WriteToFile reports.
  TTolvarPDFLibrary pdf;
  const Pixels first = JpegSize(pictures[0]);
  // The first page takes the first picture's size before more pages are added; each page is sized
  // again below.
  if (pdf.SetPageSize(first.width, first.height) != 1) return 0;
  pdf.SetOriginCorner(1);
  pdf.SetImageImportMode(0);
  // A single picture needs no extra page; AddPages returns 0 when it fails.
  if (pictures.size() > 1 && pdf.AddPages(static_cast<std::int32_t>(pictures.size()) - 1) == 0) return 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Pixels size = JpegSize(pictures[i]);
    // Pages are numbered from 1.
    if (pdf.SetCurrentPage(static_cast<std::int32_t>(i) + 1) != 1) return 0;
    if (pdf.SetPageSize(size.width, size.height) != 1) return 0;
    TMemoryStream stream(pictures[i]);
    // A handle of 0 means the import failed.
    const std::int32_t handle = pdf.ImportImage(stream, 0);
    if (handle == 0 || pdf.SetCurrentImage(handle) != 1) return 0;
    if (pdf.PlaceImage(0, 0, size.width, size.height) != 1) return 0;
  }
  return pdf.WriteToFile(platform::Utf8ToUtf16(path));
}

// The pictures the renderers must show; the CMYK one is added only where the layout and qpdf are
// checked.
const char* const kRenderedFixtures[] = {"rgb_64x48.jpg", "grey_32x24.jpg", "progressive_40x30.jpg"};

std::vector<std::string> RenderedPictures() {
  std::vector<std::string> pictures;
  for (const char* name : kRenderedFixtures) pictures.push_back(Fixture(name));
  return pictures;
}

TEST(FacadeFile, LayoutMatchesTheWriterRules) {
  TempDir dir;
  const std::string path = dir.File("pictures.pdf");
  auto pictures = RenderedPictures();
  pictures.push_back(Fixture("cmyk_16x16.jpg"));
  ASSERT_EQ(WritePictures(pictures, path), 1);
  const PdfFile file = PdfFile::Load(path);
  const std::string& bytes = file.Bytes();
  const auto n = static_cast<std::int32_t>(pictures.size());

  // The header line and a comment line of four high bytes take 15 bytes, so object 1 starts right
  // after them.
  EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_EQ(file.ObjectOffset(1), 15);
  EXPECT_EQ(bytes.compare(15, 8, "1 0 obj\n"), 0);
  // Pages and their content streams, then the images, then the metadata.
  const std::int32_t size = 3 * n + 5;
  EXPECT_EQ(file.TrailerInteger("Size"), size);
  EXPECT_EQ(file.XrefCount(), size);
  ASSERT_EQ(file.XrefLines().size(), static_cast<std::size_t>(size));
  EXPECT_EQ(file.XrefLines()[0].text, "0000000000 65535 f \n");
  EXPECT_EQ(file.StartXref(), file.XrefPosition());
  std::vector<std::int32_t> order;
  // Objects appear in the body in number order, from 1 to Size - 1.
  for (std::int32_t i = 1; i < size; ++i) order.push_back(i);
  EXPECT_EQ(file.BodyOrder(), order);

  // Content stream of page i: object 5 for page 1, then 2i + 2 after page
  // object 2i + 1; image i is object 2n + 3 + i.
  for (std::int32_t i = 0; i < n; ++i) {
    // With 4 pictures, the page objects are 2, 6, 8 and 10 with contents 5, 7, 9 and 11. The
    // images are objects 12 to 15, and the metadata is object 16, which is Size - 1.
    const std::int32_t content = i == 0 ? 5 : 2 * i + 5;
    const std::int32_t image = 2 * n + 4 + i;
    const Pixels picture = JpegSize(pictures[static_cast<std::size_t>(i)]);
    EXPECT_NE(file.StreamDictionary(content).find("/LC /Harn"), std::string::npos) << content;
    // Each content stream draws only its picture, scaled by the picture's pixel size onto the
    // page's points.
    const std::regex lines("q\n" + std::to_string(picture.width) + " 0 0 " + std::to_string(picture.height) +
                           " 0 0 cm\n/VexloIm[0-9a-f]{8} Do\nQ\n");
    const std::string data = file.StreamData(content);
    EXPECT_TRUE(std::regex_match(data, lines)) << "page " << i + 1 << ": " << data;
    // The name after the slash is 15 characters, the 7-letter prefix and 8 hex digits. The page's
    // resources must tie it to this picture's image object.
    const std::string name = data.substr(data.find('/') + 1, 15);
    const std::string page = file.ObjectText(i == 0 ? 2 : 2 * i + 4);
    EXPECT_NE(page.find("/" + name + " " + std::to_string(image) + " 0 R"), std::string::npos) << page;
    // The JPEG bytes are embedded unchanged under DCTDecode.
    EXPECT_EQ(file.StreamData(image), pictures[static_cast<std::size_t>(i)]) << "image of page " << i + 1;
    EXPECT_NE(file.StreamDictionary(image).find("/Filter /DCTDecode"), std::string::npos);
  }
  // The fourth image, the CMYK fixture, has a Decode array that inverts each of its four
  // components.
  EXPECT_NE(file.StreamDictionary(2 * n + 4 + 3).find("/Decode [ 1 0 1 0 1 0 1 0 ]"), std::string::npos);

  const std::string metadata = file.StreamDictionary(size - 1);
  EXPECT_NE(metadata.find("/Type /Metadata"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("/Subtype /XML"), std::string::npos) << metadata;
  const std::string packet = file.StreamData(size - 1);
  const std::size_t end = packet.find("<?xpacket end");
  ASSERT_NE(end, std::string::npos);
  EXPECT_GE(packet.find_last_not_of(" \n", end - 1), 0u);
  // At least 1024 bytes of spaces and newlines lie between the last other character and the end
  // instruction.
  EXPECT_GE(end - packet.find_last_not_of(" \n", end - 1) - 1, 1024u) << "padding before the end instruction";
}

TEST(FacadeFile, QpdfAcceptsTheFile) {
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  const std::string path = dir.File("pictures.pdf");
  auto pictures = RenderedPictures();
  pictures.push_back(Fixture("cmyk_16x16.jpg"));
  ASSERT_EQ(WritePictures(pictures, path), 1);
  // qpdf --check must report no errors and no warnings, and print nothing on stderr.
  const auto result = RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("No syntax or stream encoding errors found"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("WARNING"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

struct Renderer {
  const char* program;
  // Mean difference per sample allowed against libjpeg's decoding. Poppler
  // maps image rows to device rows by its own rounding and may show one
  // row of a small picture twice, which on these gradients costs about 5.
  double tolerance;
  // Arguments rendering page `page` of `pdf` at 72 dpi into `ppm`.
  std::vector<std::string> (*arguments)(const std::string& pdf, int page, const std::string& ppm);
};

// Both renderers work at 72 dpi, where a point is a pixel, so a page of the picture's size renders
// as a picture-sized image.
const Renderer kRenderers[] = {
    {"pdftoppm", 8.0,
     [](const std::string& pdf, int page, const std::string& ppm) -> std::vector<std::string> {
       // pdftoppm appends .ppm to the name it is given, so the extension is cut off; -singlefile
       // keeps the page number out of the file name.
       return {"-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", pdf,
               ppm.substr(0, ppm.size() - 4)};
     }},
    {"mutool", 3.0,
     [](const std::string& pdf, int page, const std::string& ppm) -> std::vector<std::string> {
       // mutool draw writes to the -o path and takes the page number after the file.
       return {"draw", "-q", "-r", "72", "-o", ppm, pdf, std::to_string(page)};
     }},
};

// The CMYK picture is left out here. Each installed renderer must draw every page at exactly the
// picture's size and close to libjpeg's pixels.
TEST(FacadeFile, ReadersShowThePicturesInPlace) {
  TempDir dir;
  const std::string path = dir.File("pictures.pdf");
  const auto pictures = RenderedPictures();
  ASSERT_EQ(WritePictures(pictures, path), 1);
  for (const auto& renderer : kRenderers) {
    if (!HaveProgram(renderer.program)) {
      // A missing renderer is reported and passed over, so the other one still runs.
      std::printf("[  SKIPPED ] %s is not installed\n", renderer.program);
      continue;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string ppm = dir.File(std::string(renderer.program) + std::to_string(i) + ".ppm");
      const auto result = RunProcess(renderer.program, renderer.arguments(path, static_cast<int>(i) + 1, ppm));
      ASSERT_EQ(result.exitCode, 0) << renderer.program << ": " << result.err;
      const Pixels shown = ReadPpm(ppm);
      const Pixels expected = DecodeJpeg(pictures[i]);
      ASSERT_EQ(shown.width, expected.width) << renderer.program << " page " << i + 1;
      ASSERT_EQ(shown.height, expected.height) << renderer.program << " page " << i + 1;
      EXPECT_LT(MeanDifference(shown, expected), renderer.tolerance) << renderer.program << " page " << i + 1;
    }
  }
}

TEST(FacadeFile, FailedWriteReportsZeroAndTheDocumentStaysUsable) {
  TempDir dir;
  TTolvarPDFLibrary pdf;
  // The directory does not exist, so the write fails with 0; the same document then writes
  // normally.
  EXPECT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(dir.File("missing/out.pdf"))), 0);
  const std::string good = dir.File("out.pdf");
  EXPECT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(good)), 1);
  // Seven entries: the free one, the five objects of the one-page document and the metadata
  // stream.
  EXPECT_EQ(PdfFile::Load(good).TrailerInteger("Size"), 7);
}

}  // namespace
}  // namespace pdf

namespace pdf {
namespace {

// 100000 is refused with 0, while 99999 more pages gives 100000 in all, which is what AddPages
// returns. Each added page brings two indirect objects, a page and its content stream, to the five
// of the one-page start.
TEST(FacadeLimits, AddPagesTakesUpTo99999PagesAtOnce) {
  TTolvarPDFLibrary pdf;
  EXPECT_EQ(pdf.AddPages(100000), 0);
  EXPECT_EQ(pdf.AddPages(99999), 100000);
  EXPECT_EQ(pdf.CurrentDocument()->IndirectList().size(), 5u + 2u * 99999u);
}

// Invisible text placed through the facade, read back by poppler: the
// characters (one beyond the Basic Multilingual Plane) at the places and
// widths given, on turned baselines too, in one embedded font for the
// whole document; qpdf finds nothing wrong.
TEST(FacadeFile, InvisibleTextReadsBackWhereItWasPlaced) {
  // Any missing tool skips the whole test.
  for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  const std::string path = dir.File("text.pdf");
  TTolvarPDFLibrary pdf;
  ASSERT_EQ(pdf.SetPageSize(400, 300), 1);
  pdf.SetOriginCorner(1);  // y down from the top left, as the conversion places frames
  // Returns the page count, 2.
  ASSERT_EQ(pdf.AddPages(1), 2);
  // Facade positions with y down: a baseline's text space turns y up.
  const TTextRun level{1, 0, 0, -1, 50, 100,
                       {{U"H", 0, 10, 20}, {U"\u00E9", 10, 10, 20}, {U"\U0001F600", 20, 20, 20}, {U"x", 60, 10, 20}}};
  // Down the page from (300, 50): text x along facade y.
  const TTextRun turned{0, 1, 1, 0, 300, 50, {{U"d", 0, 10, 20}, {U"o", 10, 10, 20}, {U"w", 20, 10, 20}}};
  // The same two runs go on both pages, drawn with one embedded font.
  for (std::int32_t page : {1, 2}) {
    ASSERT_EQ(pdf.SetCurrentPage(page), 1);
    ASSERT_EQ(pdf.PlaceInvisibleText({level, turned}), 1);
  }
  // An empty list still returns 1.
  ASSERT_EQ(pdf.PlaceInvisibleText({}), 1) << "nothing to show is no failure";
  ASSERT_EQ(pdf.WriteToFile(platform::Utf8ToUtf16(path)), 1);

  const auto check = RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  const auto fonts = RunProcess("pdffonts", {path});
  // pdffonts prints two header lines and one line per font, so three lines mean a single font for
  // both pages.
  EXPECT_EQ(std::count(fonts.out.begin(), fonts.out.end(), '\n'), 3) << "one font for both pages:\n" << fonts.out;

  // In raw order, the gap of 20 before x shows as a space.
  const auto text = RunProcess("pdftotext", {"-f", "2", "-l", "2", "-raw", path, "-"});
  EXPECT_NE(text.out.find("H\u00E9\U0001F600 x"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("dow"), std::string::npos) << text.out;

  const auto boxes = RunProcess("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
  // Captures xMin, yMin, xMax, yMax and the word from pdftotext's -bbox output.
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::map<std::string, std::vector<double>> found;
  for (auto it = std::sregex_iterator(boxes.out.begin(), boxes.out.end(), word); it != std::sregex_iterator(); ++it)
    found[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
  ASSERT_EQ(found.count("H\u00E9\U0001F600"), 1u) << boxes.out;
  const std::vector<double>& first = found["H\u00E9\U0001F600"];
  // A glyph's first two numbers are its offset along the baseline and its width. From x 50, H
  // covers 0 to 10, é 10 to 20 and the emoji 20 to 40, so the word spans 50 to 90, and x, at
  // offset 60, starts at 110.
  EXPECT_NEAR(first[0], 50, 0.5);
  EXPECT_NEAR(first[2], 90, 0.5) << "as wide as its glyphs";
  // y grows downward here: the box lies above baseline 100 and reaches it to within one point.
  EXPECT_LT(first[1], 100);
  EXPECT_GT(first[3], 100 - 1) << "the box reaches the baseline";
  ASSERT_EQ(found.count("x"), 1u) << boxes.out;
  EXPECT_NEAR(found["x"][0], 110, 0.5);
  ASSERT_EQ(found.count("dow"), 1u) << boxes.out;
  const std::vector<double>& down = found["dow"];
  // The turned run's offsets go down the page: d, o and w cover 0 to 30 from y 50, hence 50 to 80.
  EXPECT_NEAR(down[1], 50, 0.5) << "runs down from y 50";
  EXPECT_NEAR(down[3], 80, 0.5);
  // Narrow across and tall along, so it reads as a column.
  EXPECT_LT(down[2] - down[0], 25) << "a column, not a row";
}

}  // namespace
}  // namespace pdf
