// Every kind of picture the importers take, made by ImageMagick at test time
// from one source picture, imported under each option that steers its
// route, written as a one-page PDF, checked by qpdf and rendered by poppler
// and by mupdf: each page must show what ImageMagick decodes from the same
// file. Only pages whose image went through JPEG coding get a tolerance.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/pdf/images/bitmap_fixtures.h"
#include "tests/pdf/images/page_render.h"
#include "tests/support/process.h"

namespace imagetests {
namespace {

// What the page shows of the picture.
enum class Show {
  Colour,     // the colour samples, alpha ignored
  OverWhite,  // the picture laid over white through its alpha
  Alpha,      // the alpha plane as grey
  Fails,      // the import fails
};

struct Try {
  std::int32_t option;
  std::int32_t mode = 0;
  Show show = Show::Colour;
  int frame = 0;  // the picture (page or frame) of the file that shows
};

struct Kind {
  std::string name;  // file name, after ImageMagick's format prefix ("BMP3:") if it needs one
  std::vector<std::string> convert;  // ImageMagick's options between source and output
  std::vector<Try> tries;
  int tolerance = 0;  // 16-bit samples: ImageMagick rounds to 8 bits, renderers may cut
  bool cmyk = false;  // separated samples: compared through a reference page of ImageMagick's CMYK
};

// The source: ImageMagick's built-in rose, 73 × 67 so that rows end inside
// bytes and the JPEG re-encoding (wider and taller than 64) applies.
constexpr const char* kSize = "73x67!";
constexpr std::uint32_t kWidth = 73, kHeight = 67;
// JPEG-coded pages (the re-encoding is of quality 50) may differ by this
// much on average; a wrong colour mapping or row order differs by far more.
constexpr double kJpegMeanDifference = 16;
constexpr std::uint32_t kZoom = 4;

// PNG modes: 0, 3 and 7 the colours; 2, 5 and 6 with a soft mask; 1 and 4
// the alpha plane, failing without one. Pictures without alpha take each
// way through the reader once: as they are (0), reduced (3), failing (4)
// and through the alpha path (6).
std::vector<Try> PngModes(bool alpha) {
  std::vector<Try> tries;
  for (std::int32_t mode = 0; mode <= 7; ++mode) {
    if (!alpha && mode != 0 && mode != 3 && mode != 4 && mode != 6) continue;
    Show show = Show::Colour;
    if (mode == 2 || mode == 5 || mode == 6) show = Show::OverWhite;
    if (mode == 1 || mode == 4) show = alpha ? Show::Alpha : Show::Fails;
    tries.push_back({mode, 0, show});
  }
  return tries;
}

// Import option 0 under both import modes, the drawn route (below 0) and
// option 2 (JPEG re-encoding where the bitmap encoder runs).
std::vector<Try> RasterOptions() { return {{0, 0}, {0, 1}, {-1, 0, Show::OverWhite}, {2, 0}}; }
// TIFF pages whose strips go in as they are know no import mode or JPEG
// re-encoding: option 0 and the drawn route.
std::vector<Try> TiffOptions() { return {{0, 0}, {-1, 0, Show::OverWhite}}; }

class ImageMagickPictures : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"convert", "qpdf", "pdftoppm", "mutool"}) {
      if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed; outside check skipped";
    }
    const auto made = testsupport::RunProcess(
        "convert", {"rose:", "-resize", kSize, "-define", "png:exclude-chunks=date,time", FDir.File("source.png")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  // ImageMagick's decode of a picture of the file as 8-bit samples.
  std::string Decode(const std::string& file, int frame, Show show, const char* format = "rgb") {
    const std::string key = file + "|" + std::to_string(frame) + "|" + std::to_string(static_cast<int>(show)) + format;
    if (const auto known = FDecoded.find(key); known != FDecoded.end()) return known->second;
    std::vector<std::string> args = {file + "[" + std::to_string(frame) + "]"};
    if (show == Show::OverWhite) args.insert(args.end(), {"-background", "white", "-alpha", "remove"});
    if (show == Show::Alpha) args.insert(args.end(), {"-alpha", "extract", "-type", "truecolor"});
    args.insert(args.end(), {"-alpha", "off", "-depth", "8", std::string(format) + ":-"});
    const auto run = testsupport::RunProcess("convert", args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return FDecoded[key] = run.out;
  }

  void Check(const Kind& kind) {
    const std::size_t colon = kind.name.find(':');
    const std::string prefix = colon == std::string::npos ? "" : kind.name.substr(0, colon + 1);
    const std::string file = FDir.File(kind.name.substr(prefix.size()));
    std::vector<std::string> args = {FDir.File("source.png")};
    args.insert(args.end(), kind.convert.begin(), kind.convert.end());
    args.push_back(prefix + file);
    const auto made = testsupport::RunProcess("convert", args);
    ASSERT_EQ(made.exitCode, 0) << kind.name << ": " << made.err;
    const std::string picture = testsupport::ReadFileBytes(file);
    for (const Try& t : kind.tries) {
      SCOPED_TRACE(kind.name + " option " + std::to_string(t.option) + " mode " +
                   std::to_string(t.mode));
      bool imported = false;
      const std::string pdf = PageWithPicture(picture, t.option, t.mode, imported);
      if (t.show == Show::Fails) {
        EXPECT_FALSE(imported);
        continue;
      }
      ASSERT_TRUE(imported);
      const std::string path = FDir.File("page.pdf");
      ASSERT_TRUE(WriteFile(path, pdf));
      const auto check = testsupport::RunProcess("qpdf", {"--check", path});
      EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
      const bool jpeg = pdf.find("/DCTDecode") != std::string::npos || pdf.find("/DCT ") != std::string::npos;
      // Separated pages keep their CMYK samples; each renderer turns CMYK
      // into RGB its own way, so the expected page is ImageMagick's CMYK
      // decode on a plain page of its own, through the same renderer.
      const bool viaCmyk = kind.cmyk && t.option >= 0;
      std::string reference;
      if (viaCmyk) {
        reference = FDir.File("reference.pdf");
        ASSERT_TRUE(WriteFile(reference, PageWithSamples(Decode(file, t.frame, t.show, "cmyk"), kWidth, kHeight,
                                                         "DeviceCMYK")));
      }
      const std::string expected = viaCmyk ? std::string() : Decode(file, t.frame, t.show);
      for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
        const RenderedPage page = RenderPage(renderer, path, FDir, kZoom);
        ASSERT_EQ(page.width, kWidth) << RendererName(renderer);
        ASSERT_EQ(page.height, kHeight) << RendererName(renderer);
        const std::string want = viaCmyk ? RenderPage(renderer, reference, FDir, kZoom).pixels : expected;
        if (jpeg) {
          EXPECT_LE(MeanChannelDifference(page.pixels, want), kJpegMeanDifference) << RendererName(renderer) << " (JPEG-coded)";
        } else {
          EXPECT_LE(rastertests::LargestChannelDifference(page.pixels, want), kind.tolerance)
              << RendererName(renderer);
        }
      }
    }
  }

  testsupport::TempDir FDir;
  std::map<std::string, std::string> FDecoded;
};

TEST_F(ImageMagickPictures, Png) {
  const std::vector<std::string> hole = {"-alpha", "set", "-region", "30x20+10+10", "-alpha", "transparent", "+region"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> grey = {"-colorspace", "gray"};
  const Kind kinds[] = {
      {"grey1.png", {"-type", "bilevel", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}, PngModes(false)},
      {"grey2.png", {"-colorspace", "gray", "-colors", "4", "-depth", "2"}, PngModes(false)},
      {"grey4.png", {"-colorspace", "gray", "-colors", "16", "-depth", "4"}, PngModes(false)},
      {"grey8.png", {"-colorspace", "gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"},
       PngModes(false)},
      {"grey16.png", {"-colorspace", "gray", "-depth", "16", "-define", "png:color-type=0"}, PngModes(false), 1},
      {"rgb8.png", {"-define", "png:color-type=2"}, PngModes(false)},
      {"rgb16.png", {"-depth", "16", "-define", "png:color-type=2"}, PngModes(false), 1},
      {"rgb8_interlaced.png", {"-interlace", "PNG", "-define", "png:color-type=2"}, PngModes(false)},
      {"PNG8:palette1.png", {"-colors", "2", "-define", "png:color-type=3", "-define", "png:bit-depth=1"},
       PngModes(false)},
      {"PNG8:palette2.png", {"-colors", "4", "-define", "png:color-type=3", "-define", "png:bit-depth=2"},
       PngModes(false)},
      {"PNG8:palette4.png", {"-colors", "16", "-define", "png:color-type=3", "-define", "png:bit-depth=4"},
       PngModes(false)},
      {"PNG8:palette8.png", {}, PngModes(false)},
      {"PNG8:palette8_interlaced.png", {"-interlace", "PNG"}, PngModes(false)},
      {"PNG8:palette_trns.png", hole, PngModes(true)},
      {"greyalpha8.png", with(with(grey, hole), {"-define", "png:color-type=4", "-define", "png:bit-depth=8"}),
       PngModes(true)},
      {"greyalpha16.png", with(with(grey, hole), {"-depth", "16", "-define", "png:color-type=4"}), PngModes(true), 1},
      {"rgba8.png", with(hole, {"-define", "png:color-type=6"}), PngModes(true)},
      {"rgba16.png", with(hole, {"-depth", "16", "-define", "png:color-type=6"}), PngModes(true), 1},
      {"rgba8_interlaced.png", with(hole, {"-interlace", "PNG", "-define", "png:color-type=6"}), PngModes(true)},
      {"rgba8_half.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "-define",
                          "png:color-type=6"}, PngModes(true), 1},
  };
  for (const Kind& kind : kinds) Check(kind);
}

TEST_F(ImageMagickPictures, BmpGifJpeg) {
  const Kind kinds[] = {
      {"BMP3:mono1.bmp", {"-type", "bilevel"}, RasterOptions()},
      {"BMP3:pal4.bmp", {"-colors", "16"}, RasterOptions()},
      {"BMP3:rle4.bmp", {"-colors", "16", "-compress", "RLE"}, RasterOptions()},
      {"BMP3:pal8.bmp", {"-colors", "256", "-type", "palette"}, RasterOptions()},
      {"BMP3:rle8.bmp", {"-colors", "256", "-type", "palette", "-compress", "RLE"}, RasterOptions()},
      {"BMP3:grey8.bmp", {"-colorspace", "gray", "-type", "grayscale"}, RasterOptions()},
      {"rgb565.bmp", {"-define", "bmp:subtype=RGB565"}, RasterOptions(), 4},
      {"rgb555.bmp", {"-define", "bmp:subtype=RGB555"}, RasterOptions(), 4},
      {"BMP3:rgb24.bmp", {}, RasterOptions()},
      {"argb32.bmp", {"-alpha", "set", "-define", "bmp:subtype=ARGB8888"}, RasterOptions()},
      {"BMP2:core24.bmp", {}, RasterOptions()},
      {"BMP2:core8.bmp", {"-colors", "256", "-type", "palette"}, RasterOptions()},
      {"plain.gif", {}, {{0}}},
      {"interlaced.gif", {"-interlace", "GIF"}, {{0}}},
      // Transparency plays no part: the transparent index shows its colour.
      {"transparent.gif", {"-alpha", "set", "-region", "30x20+10+10", "-alpha", "transparent", "+region"}, {{0}}},
      // Frames are drawn one over the other; the second covers the first.
      {"frames.gif", {"(", "+clone", "-flop", ")"}, {{0, 0, Show::Colour, 1}}},
      {"rgb.jpg", {"-quality", "90"}, {{0}, {2}}},
      {"grey.jpg", {"-colorspace", "gray", "-quality", "90"}, {{0}}},
      {"progressive.jpg", {"-interlace", "JPEG", "-quality", "90"}, {{0}}},
  };
  for (const Kind& kind : kinds) Check(kind);
}

// TIFF pages in both byte orders: every bit depth, colour kind, planar
// layout, strip and tile arrangement and compression ImageMagick writes.
class ImageMagickTiffs : public ImageMagickPictures {
 protected:
  // The kinds of the given compressions; `rest` adds the kinds that are
  // not a matter of compression (fax, JPEG, planes, pages).
  void CheckAll(const std::string& endian, const std::vector<const char*>& compressions, bool rest) {
    const std::string order = endian == "LSB" ? "le_" : "be_";
    auto kind = [&](const std::string& name, std::vector<std::string> convert, std::vector<Try> tries,
                    int tolerance = 0, bool cmyk = false) {
      convert.insert(convert.begin(), {"-endian", endian});
      Check({order + name + ".tif", convert, tries, tolerance, cmyk});
    };
    const std::vector<std::string> bilevel = {"-type", "bilevel"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const std::vector<std::string> alpha = {"-alpha", "set", "-region", "30x20+10+10", "-alpha", "transparent",
                                            "+region"};
    // Byte order matters to samples wider than a byte and to the file's
    // own numbers: big-endian files take the 16-bit kinds and one 8-bit
    // kind of each compression, little-endian ones every kind.
    const bool everyKind = endian == "LSB";
    for (const char* compression : compressions) {
      const std::vector<std::string> c = {"-compress", compression};
      const std::string suffix = std::string("_") + compression;
      kind("rgb8" + suffix, c, TiffOptions());
      kind("rgb16" + suffix, plus({"-depth", "16"}, c), TiffOptions(), 1);
      kind("grey16" + suffix, plus({"-colorspace", "gray", "-depth", "16"}, c), TiffOptions(), 1);
      kind("strips16" + suffix, plus({"-depth", "16", "-define", "tiff:rows-per-strip=20"}, c), TiffOptions(), 1);
      if (!everyKind) continue;
      kind("grey8" + suffix, plus({"-colorspace", "gray"}, c), TiffOptions());
      kind("grey4" + suffix, plus({"-colorspace", "gray", "-depth", "4"}, c), TiffOptions());
      kind("bilevel" + suffix, plus(bilevel, c), TiffOptions());
      // Colour maps hold 16-bit values: ImageMagick rounds them, PDF takes
      // their high bytes; libtiff's CMYK conversion rounds its own way.
      kind("palette8" + suffix, plus({"-colors", "200", "-type", "palette"}, c), TiffOptions(), 1);
      kind("palette4" + suffix, plus({"-colors", "16", "-type", "palette"}, c), TiffOptions(), 1);
      kind("cmyk8" + suffix, plus({"-colorspace", "cmyk"}, c), TiffOptions(), 1, true);
      // LZW pages with alpha are decoded for the bitmap encoder.
      kind("rgba8" + suffix, plus(alpha, c), RasterOptions());
      kind("greyalpha8" + suffix, plus(plus({"-colorspace", "gray"}, alpha), c), TiffOptions());
      kind("strips8" + suffix, plus({"-define", "tiff:rows-per-strip=4"}, c), TiffOptions());
      kind("tiles" + suffix, plus({"-define", "tiff:tile-geometry=16x16"}, c), TiffOptions());
      kind("bigtiles" + suffix, plus({"-define", "tiff:tile-geometry=48x48"}, c), TiffOptions());
    }
    if (!rest) return;
    // libtiff's drawing (the option below 0) takes no 16-bit CMYK.
    kind("cmyk16_lzw", {"-colorspace", "cmyk", "-depth", "16", "-compress", "lzw"},
         {{0, 0}, {0, 1}, {-1, 0, Show::Fails}}, 1, true);
    // Separate planes of several samples fail the reader's route; libtiff
    // draws them.
    kind("planes_lzw", {"-interlace", "plane", "-compress", "lzw"}, {{0, 0, Show::Fails}, {-1, 0, Show::OverWhite}});
    for (const char* compression : {"fax", "group4"}) {
      for (const char* polarity : {"min-is-white", "min-is-black"}) {
        if (!everyKind && std::string(polarity) == "min-is-black") continue;
        const std::vector<std::string> c = {"-define", std::string("quantum:polarity=") + polarity, "-compress",
                                            compression};
        kind(std::string(compression) + "_" + polarity, plus(bilevel, c), TiffOptions());
        kind(std::string(compression) + "_" + polarity + "_strips",
             plus(plus(bilevel, {"-define", "tiff:rows-per-strip=4"}), c), TiffOptions());
        kind(std::string(compression) + "_" + polarity + "_fewstrips",
             plus(plus(bilevel, {"-define", "tiff:rows-per-strip=20"}), c), TiffOptions());
      }
    }
    kind("jpeg", {"-compress", "jpeg", "-quality", "90"}, {{0, 0}, {-1, 0}});
    kind("jpeg_strips", {"-compress", "jpeg", "-quality", "90", "-define", "tiff:rows-per-strip=16"},
         {{0, 0}, {-1, 0}});
    kind("jpeg_grey", {"-colorspace", "gray", "-compress", "jpeg", "-quality", "90"}, {{0, 0}, {-1, 0}});
    // Pages: 0 and 1 the first, 2 the second, beyond the last the first;
    // below 0 the page of that number drawn.
    kind("two_pages", {"(", "+clone", "-flop", ")", "-compress", "lzw"},
         {{0}, {1}, {2, 0, Show::Colour, 1}, {3}, {-2, 0, Show::Colour, 1}});
  }
};

TEST_F(ImageMagickTiffs, LittleEndianUncompressedAndLzw) { CheckAll("LSB", {"none", "lzw"}, false); }
TEST_F(ImageMagickTiffs, LittleEndianDeflatePackBitsAndTheRest) { CheckAll("LSB", {"zip", "rle"}, true); }
TEST_F(ImageMagickTiffs, BigEndian) { CheckAll("MSB", {"none", "lzw", "zip", "rle"}, true); }

}  // namespace
}  // namespace imagetests
