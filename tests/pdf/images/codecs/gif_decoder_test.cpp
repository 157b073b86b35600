/*
 * Tests TPDFGIFDecoder in two steps. LoadGif parses a stream into Version, the screen size,
 * GlobalColours and a list of Blocks, and RenderGif composes those blocks onto a 24-bit TDIBitmap.
 * DecodeGifLzw is tested separately on hand-packed code streams. A damaged file is expected to
 * keep the blocks read before the damage, and RenderGif succeeds only when at least one block was
 * kept.
 */
#include "pdf/images/codecs/gif_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/pdf/images/bitmap_fixtures.h"

namespace pdf {
namespace {

using rastertests::BitmapRgb;
using rastertests::RasterFixture;

// Blocks counts image blocks: anim has four, and only the first block's Interlaced flag is
// compared.
TEST(GifDecoder, DrawsLikeImageMagick) {
  struct Case {
    const char* name;
    std::size_t blocks;
    bool interlaced;
  };
  // anim.gif: three frames at their offsets over a full-screen first frame,
  // the last overlapping the second; the reference is ImageMagick's
  // coalesced last frame.
  const Case cases[] = {{"plain", 1, false}, {"interlaced", 1, true}, {"plasma_100x100", 1, false}, {"anim", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream(RasterFixture(std::string("gif/") + c.name + ".gif"));
    TPDFGIFDecoder decoder;
    decoder.LoadGif(stream);
    EXPECT_EQ(decoder.Version, "89a");
    ASSERT_EQ(decoder.Blocks.size(), c.blocks);
    EXPECT_EQ(decoder.Blocks[0].Interlaced, c.interlaced);
    TDIBitmap screen;
    ASSERT_TRUE(decoder.RenderGif(screen));
    EXPECT_EQ(screen.BitsPerPixel(), 24);
    EXPECT_EQ(BitmapRgb(screen), RasterFixture(std::string("gif/") + c.name + ".rgb"));
  }
}

TEST(GifDecoder, AnimationFramesKeepTheirPlacesAndTables) {
  TMemoryStream stream(RasterFixture("gif/anim.gif"));
  TPDFGIFDecoder decoder;
  decoder.LoadGif(stream);
  ASSERT_EQ(decoder.Blocks.size(), 4u);
  EXPECT_EQ(decoder.ScreenWidth, 20);
  EXPECT_EQ(decoder.ScreenHeight, 12);
  EXPECT_EQ(decoder.Blocks[3].Left, 14);
  EXPECT_EQ(decoder.Blocks[3].Top, 8);
  EXPECT_TRUE(decoder.Blocks[3].LocalColourTable);
  EXPECT_EQ(decoder.Blocks[3].GraphicControl.size(), 4u);
}

// Code streams packed by hand: 2-bit minimum size (clear 4, end 5).
TEST(GifDecoder, LzwCodes) {
  // Packs codes least significant bit first, each at its own width, writing whole bytes and then
  // any partial last byte. For example, codes 4, 1, 2, 5 at 3 bits sum to 2700 and give bytes 0x8C
  // then 0x0A.
  auto pack = [](std::initializer_list<std::pair<unsigned, int>> codes) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
      bits |= code << count;
      count += width;
      while (count >= 8) {
        out.push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) out.push_back(static_cast<char>(bits));
    return out;
  };
  struct Case {
    const char* what;
    std::string data;
    std::size_t count;
    std::string expected;
  };
  // count caps the output bytes. A code past the next free table slot, or a first code that is not
  // a literal, ends decoding with whatever was produced so far.
  const Case cases[] = {
      {"literals", pack({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), 10, std::string("\1\2", 2)},
      // 6 = "1 1" made while decoding it (the code one past the table).
      {"code being defined", pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), 10, std::string("\1\1\1", 3)},
      // After codes 6 and 7 the table reaches 8 entries: widths grow to 4 bits.
      {"width growth", pack({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {3, 4}, {5, 4}}), 10, std::string("\0\1\0\1\3", 5)},
      {"clear resets widths", pack({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {4, 4}, {2, 3}, {5, 3}}), 10,
       std::string("\0\1\0\1\2", 5)},
      {"output stops at the count", pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), 2, std::string("\1\1", 2)},
      {"code beyond the table ends", pack({{4, 3}, {1, 3}, {7, 3}, {2, 3}}), 10, std::string("\1", 1)},
      {"first code not a literal", pack({{4, 3}, {6, 3}, {1, 3}}), 10, std::string()},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeGifLzw(c.data, 2, c.count), c.expected) << c.what;
  // A minimum size of 12 starts codes at 13 bits, beyond GIF's 12-bit code limit, so nothing is
  // decoded.
  EXPECT_EQ(DecodeGifLzw(pack({{1, 13}}), 12, 10), "") << "minimum code size 12";
}

// blocks is the count LoadGif keeps, and RenderGif must succeed exactly when that count is
// positive.
TEST(GifDecoder, DamagedFiles) {
  const std::string good = RasterFixture("gif/plain.gif");
  struct Case {
    const char* what;
    std::string file;
    std::size_t blocks;  // blocks read before the damage
  };
  // Changes the graphic control extension's size byte after the 21 F9 introducer to 5 instead of
  // 4. LoadGif then keeps no block at all.
  std::string gce = good;
  const std::size_t gcePos = gce.find("\x21\xF9");
  ASSERT_NE(gcePos, std::string::npos);
  gce[gcePos + 2] = 5;
  std::string version = good;
  version[4] = '8';
  // A missing trailer, or an unknown introducer after a complete image, still leaves that one
  // block usable.
  const Case cases[] = {
      {"version GIF88a", version, 0},
      {"cut in the colour table", good.substr(0, 40), 0},
      {"graphic control block size 5", gce, 0},
      {"cut in the image data", good.substr(0, good.size() - 20), 0},
      {"no trailer", good.substr(0, good.size() - 1), 1},
      {"unknown introducer", good.substr(0, good.size() - 1) + "\x99", 1},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.file);
    TPDFGIFDecoder decoder;
    decoder.LoadGif(stream);
    EXPECT_EQ(decoder.Blocks.size(), c.blocks) << c.what;
    TDIBitmap screen;
    EXPECT_EQ(decoder.RenderGif(screen), c.blocks > 0) << c.what;
  }
}

// Only the block's first 10 data bytes are kept, so the indices run out before the last row. Those
// pixels must take global colour 0, checked in the bitmap's blue, green, red byte order.
TEST(GifDecoder, MissingIndicesAreColourZero) {
  std::string file = RasterFixture("gif/plain.gif");
  // Keep the data's first sub-block only, then end the image and the file.
  TMemoryStream stream(file);
  TPDFGIFDecoder full;
  full.LoadGif(stream);
  ASSERT_EQ(full.Blocks.size(), 1u);
  // Copies the parsed decoder and shortens its data directly, so LoadGif's own checks play no
  // part.
  TPDFGIFDecoder cut = full;
  cut.Blocks[0].Data.resize(10);
  TDIBitmap screen;
  ASSERT_TRUE(cut.RenderGif(screen));
  const TPaletteEntry zero = full.GlobalColours.at(0);
  const std::uint8_t* last = screen.Row(screen.Height() - 1);
  EXPECT_EQ(last[0], zero.Blue);
  EXPECT_EQ(last[1], zero.Green);
  EXPECT_EQ(last[2], zero.Red);
}

}  // namespace
}  // namespace pdf
