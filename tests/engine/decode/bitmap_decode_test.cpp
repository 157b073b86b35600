// Bitmap characters: every DefineBits* layout decoded into premultiplied
// ARGB, checked against pictures encoded here with libjpeg, libpng and
// giflib.

#include "engine/decode/bitmap_decode.h"

#include <algorithm>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/player.h"
#include "engine/parse/movie_data.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/swf_movie.h"

using testsupport::Bytes;
using testsupport::EncodeJpeg;
using testsupport::Jpeg;

namespace {

// Row(y) points at row y's 32-bit ARGB pixels, and x indexes into that row.
std::uint32_t Pixel(const engine::Bitmap& bitmap, int x, int y) { return bitmap.Row(y)[x]; }

// Each of the four bytes is compared on its own, so a tolerance applies per channel rather than to
// the packed value.
void ExpectNear(std::uint32_t actual, std::uint32_t expected, int tolerance, const char* what) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, e, tolerance) << what << std::hex << ": got 0x" << actual << ", expected 0x" << expected;
  }
}

Bytes EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  // png_image must start zeroed before the version is set. The first write, with a null buffer,
  // only reports the needed size, and the second call fills out.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // The size from the second call can be smaller than the first estimate, so the buffer is trimmed
  // to it.
  out.resize(size);
  return out;
}

// giflib calls this for its output. It appends to the Bytes that EGifOpen was given as UserData.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// A 4 × 2 GIF89a: palette red, green, blue, white; index 3 transparent.
Bytes EncodeGif() {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Transparency needs a graphics control extension, which is GIF89a only.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 2, 2, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 3;
  GifByteType extension[4];
  const size_t n = EGifGCBToExtension(&gcb, extension);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), extension);
  // The image covers the whole 4 × 2 screen, is not interlaced and has no local colour map.
  EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
  GifPixelType rows[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
  EGifPutLine(gif, rows[0], 4);
  EGifPutLine(gif, rows[1], 4);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The two colours pack as 0xFFE61414 and 0xFF1428DC, which are the values the JPEG checks look
// for, within a tolerance of 6 for compression loss.
const std::uint8_t kRed[3] = {230, 20, 20};
const std::uint8_t kBlue[3] = {20, 40, 220};

TEST(BitmapDecode, JpegDataInEveryWrapper) {
  const Jpeg jpeg = EncodeJpeg(32, 16, kRed, kBlue);
  Bytes prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
  prefixed.insert(prefixed.end(), jpeg.full.begin(), jpeg.full.end());
  // Tables and image as two SOI/EOI sections back to back in one stream.
  Bytes sections = jpeg.tables;
  sections.insert(sections.end(), jpeg.image.begin(), jpeg.image.end());

  struct Case {
    const char* what;
    std::shared_ptr<engine::Bitmap> bitmap;
  } cases[] = {
      {"plain JPEG", engine::DecodeImageData(jpeg.full.data(), jpeg.full.size())},
      {"erroneous FF D9 FF D8 first", engine::DecodeImageData(prefixed.data(), prefixed.size())},
      {"tables then image sections", engine::DecodeImageData(sections.data(), sections.size())},
      {"DefineBits with JPEGTables",
       engine::DecodeJpegWithTables(jpeg.tables.data(), jpeg.tables.size(), jpeg.image.data(), jpeg.image.size())},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.bitmap) << c.what;
    EXPECT_EQ(c.bitmap->width, 32) << c.what;
    EXPECT_EQ(c.bitmap->height, 16) << c.what;
    // The samples at x = 4 and x = 28 of a 32-wide picture stay clear of the edge between the two
    // colours.
    ExpectNear(Pixel(*c.bitmap, 4, 8), 0xFFE61414, 6, c.what);
    ExpectNear(Pixel(*c.bitmap, 28, 8), 0xFF1428DC, 6, c.what);
  }
}

TEST(BitmapDecode, JpegAlphaPlaneIsMultipliedIn) {
  const Jpeg jpeg = EncodeJpeg(8, 8, kRed, kRed);
  auto bitmap = engine::DecodeImageData(jpeg.full.data(), jpeg.full.size());
  ASSERT_TRUE(bitmap);
  // Every alpha byte is 128 except the first. Multiplying 230 by 128 / 255 gives about 115 (0x73),
  // and 20 gives about 10 (0x0A). The alpha-0 pixel becomes all zero.
  Bytes alpha(64, 128);
  alpha[0] = 0;
  const Bytes packed = testsupport::ZlibCompress(alpha);
  engine::ApplyZlibAlpha(*bitmap, packed.data(), packed.size());
  ExpectNear(Pixel(*bitmap, 0, 0), 0x00000000, 0, "alpha 0");
  ExpectNear(Pixel(*bitmap, 3, 3), 0x80730A0A, 4, "alpha 128");
}

TEST(BitmapDecode, PngAndGifInsideJpegTags) {
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};  // red, half-transparent blue
  const Bytes png = EncodePng(2, 1, rgba);
  auto fromPng = engine::DecodeImageData(png.data(), png.size());
  ASSERT_TRUE(fromPng);
  ExpectNear(Pixel(*fromPng, 0, 0), 0xFFFF0000, 0, "PNG opaque red");
  // Half-transparent blue premultiplied gives 255 × 128 / 255 = 128 in the blue byte, so
  // 0x80000080.
  ExpectNear(Pixel(*fromPng, 1, 0), 0x80000080, 1, "PNG half blue, premultiplied");

  const Bytes gif = EncodeGif();
  auto fromGif = engine::DecodeImageData(gif.data(), gif.size());
  ASSERT_TRUE(fromGif);
  ASSERT_EQ(fromGif->width, 4);
  // GIF index 3 is the transparent colour and decodes to 0.
  const std::uint32_t expected[2][4] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0},
                                         {0, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) ExpectNear(Pixel(*fromGif, x, y), expected[y][x], 0, "GIF");
}

TEST(BitmapDecode, LosslessFormats) {
  struct Case {
    const char* what;
    int format;
    bool withAlpha;
    int tableSize;
    Bytes data;  // uncompressed: colour table, then rows
    std::uint32_t first, second;  // pixels (0,0) and (1,0)
  } cases[] = {
      {"colour-mapped RGB, rows padded", 3, false, 2, {10, 20, 30, 200, 100, 50, 1, 0, 0, 0, 0, 1, 0, 0},
       0xFFC86432, 0xFF0A141E},
      {"colour-mapped RGBA (premultiplied)", 3, true, 2, {10, 20, 30, 255, 64, 32, 16, 128, 1, 0, 0, 0, 0, 1, 0, 0},
       0x80402010, 0xFF0A141E},
      {"colour index beyond the table is transparent", 3, false, 1, {10, 20, 30, 5, 0, 0, 0, 0, 0, 0, 0},
       0x00000000, 0xFF0A141E},
      {"15-bit", 4, false, 0, {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x1F, 0x7C, 0x00, 0, 0, 0, 0},
       0xFFFF0000, 0xFF00FF00},
      {"32-bit XRGB", 5, false, 0, {0, 1, 2, 3, 0x77, 250, 251, 252, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFF010203, 0xFFFAFBFC},
      {"32-bit ARGB premultiplied", 5, true, 0,
       {128, 100, 50, 25, 64, 200, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0}, 0x80643219, 0x40400A0A},
  };
  for (const Case& c : cases) {
    // 15-bit pixels take two bytes, so width 3 gives six bytes per row. That makes the 16 data
    // bytes two rows that each end in padding.
    const int width = c.format == 4 ? 3 : 2;
    const Bytes packed = testsupport::ZlibCompress(c.data);
    auto bitmap = engine::DecodeLossless(c.format, width, 2, c.tableSize, c.withAlpha, packed.data(), packed.size());
    ASSERT_TRUE(bitmap) << c.what;
    ExpectNear(Pixel(*bitmap, 0, 0), c.first, 0, c.what);
    ExpectNear(Pixel(*bitmap, 1, 0), c.second, 0, c.what);
  }
}

TEST(BitmapDecode, HostileBitmapsAreRefusedWithoutLargeAllocations) {
  const Bytes tiny = testsupport::ZlibCompress(Bytes(16, 0));
  // The picture claims 65535 × 65535 with alpha but carries only 16 bytes. It must be refused
  // without a buffer of that size being made.
  EXPECT_FALSE(engine::DecodeLossless(5, 65535, 65535, 0, true, tiny.data(), tiny.size()));
  EXPECT_FALSE(engine::DecodeLossless(4, 2, 2, 0, true, tiny.data(), tiny.size()));  // 15-bit has no alpha form
  // Format 7 is none of the layouts above and is refused.
  EXPECT_FALSE(engine::DecodeLossless(7, 2, 2, 0, false, tiny.data(), tiny.size()));
  // These twelve bytes are too short to hold any image, so decoding must give no bitmap.
  const Bytes garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 3};
  EXPECT_FALSE(engine::DecodeImageData(garbage.data(), garbage.size()));
  const Bytes notZlib = {1, 2, 3, 4, 5};
  EXPECT_FALSE(engine::DecodeLossless(5, 2, 2, 0, false, notZlib.data(), notZlib.size()));
  // A bomb: far more data than the picture needs stops at the picture's size.
  const Bytes bomb = testsupport::ZlibCompress(Bytes(4u << 20, 7));
  std::vector<std::uint8_t> out;
  // Past the 1000-byte limit, InflateBounded reports failure. Its output may overrun the limit by
  // at most one 64 KiB chunk.
  EXPECT_FALSE(engine::InflateBounded(bomb.data(), bomb.size(), 1000, out));
  EXPECT_LE(out.size(), 1000u + 65536u);
}

TEST(BitmapDecode, BitmapTagsBecomeCharacters) {
  const Jpeg jpeg = EncodeJpeg(16, 8, kRed, kBlue);
  testsupport::SwfWriter swf;
  swf.AddTag(testsupport::kTagJpegTables, jpeg.tables);
  // Character id 1, then the image data.
  Bytes bits(jpeg.image.size() + 2);
  bits[0] = 1;
  std::copy(jpeg.image.begin(), jpeg.image.end(), bits.begin() + 2);
  swf.AddTag(testsupport::kTagDefineBits, bits);
  // DefineBitsJPEG3 carries id 2, then the JPEG length as four little-endian bytes, then the JPEG,
  // then the zlib alpha plane. The alpha plane holds 128 opaque bytes, one per pixel of the 16 × 8
  // picture.
  Bytes jpeg3 = {2, 0};
  const Bytes alpha = testsupport::ZlibCompress(Bytes(128, 255));
  const auto size = static_cast<std::uint32_t>(jpeg.full.size());
  for (int i = 0; i < 4; ++i) jpeg3.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  jpeg3.insert(jpeg3.end(), jpeg.full.begin(), jpeg.full.end());
  jpeg3.insert(jpeg3.end(), alpha.begin(), alpha.end());
  swf.AddTag(testsupport::kTagDefineBitsJpeg3, jpeg3);
  // DefineBitsJPEG4 has the same layout as JPEG3 with two more bytes after the length, here 0 and
  // then 1.
  Bytes jpeg4 = {3, 0};
  for (int i = 0; i < 4; ++i) jpeg4.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  jpeg4.push_back(0);
  jpeg4.push_back(1);  // deblocking
  jpeg4.insert(jpeg4.end(), jpeg.full.begin(), jpeg.full.end());
  jpeg4.insert(jpeg4.end(), alpha.begin(), alpha.end());
  swf.AddTag(testsupport::kTagDefineBitsJpeg4, jpeg4);
  swf.AddTag(testsupport::kTagDefineBitsLossless2,
             testsupport::LosslessBody(4, 5, 1, 1, 0, {255, 1, 2, 3}));
  swf.ShowFrame();
  swf.End();
  auto movie = engine::Movie::Parse(swf.Build());
  const engine::MovieData& data = movie->Data();
  // A valid movie must parse with no warnings.
  EXPECT_TRUE(data.warnings.empty()) << data.warnings.front();
  for (std::uint16_t id : {1, 2, 3}) {
    const engine::Bitmap* bitmap = data.FindBitmap(id);
    ASSERT_TRUE(bitmap) << "bitmap " << id;
    // In the 16 × 8 picture, (2, 4) is in the red left half and (13, 4) in the blue right half.
    ExpectNear(Pixel(*bitmap, 2, 4), 0xFFE61414, 6, "left half");
    ExpectNear(Pixel(*bitmap, 13, 4), 0xFF1428DC, 6, "right half");
  }
  ASSERT_TRUE(data.FindBitmap(4));
  // The lossless2 character is checked under id 4, and its one pixel comes from the bytes 255, 1,
  // 2, 3 as 0xFF010203.
  ExpectNear(Pixel(*data.FindBitmap(4), 0, 0), 0xFF010203, 0, "lossless2");
}

}  // namespace
