// Facts read from frame payloads without a decoder: the Sorenson H.263
// picture header and which frames are key frames.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "engine/decode/video/video_stream.h"
#include "tests/support/swf_writer.h"

namespace engine {
namespace {

using testsupport::BitWriter;
using testsupport::Bytes;

// With the defaults, size code 0 and a width of 0 make an empty picture, which the reader rejects,
// so every valid case sets a size.
struct H263Fields {
  std::uint32_t startCode = 1;
  std::uint32_t version = 0;
  std::uint32_t sizeCode = 0;
  int width = 0, height = 0;  // written for size codes 0 (8 bits) and 1 (16 bits)
  std::uint32_t pictureType = 0;
  std::uint32_t deblocking = 0;
  std::uint32_t quantizer = 5;
};

// Up to the quantizer, the fields take 17 + 5 + 8 + 3 + 2 + 1 + 5 = 41 bits, plus 16 or 32 bits of
// size for size codes 0 and 1. For example, size code 1 ends the quantizer at bit 73.
Bytes H263Header(const H263Fields& f) {
  BitWriter bits;
  bits.WriteUnsigned(f.startCode, 17);
  bits.WriteUnsigned(f.version, 5);
  bits.WriteUnsigned(0, 8);  // temporal reference
  bits.WriteUnsigned(f.sizeCode, 3);
  if (f.sizeCode == 0 || f.sizeCode == 1) {
    const int fieldBits = f.sizeCode == 0 ? 8 : 16;
    bits.WriteUnsigned(f.width, fieldBits);
    bits.WriteUnsigned(f.height, fieldBits);
  }
  bits.WriteUnsigned(f.pictureType, 2);
  bits.WriteUnsigned(f.deblocking, 1);
  bits.WriteUnsigned(f.quantizer, 5);
  bits.WriteUnsigned(0, 8);  // extra information flag and padding
  return bits.Data();
}

TEST(H263PictureHeader, ReadsSizeTypeDeblockingAndQuantizer) {
  struct Case {
    H263Fields fields;
    int width, height;
  };
  const Case cases[] = {
      {{.sizeCode = 0, .width = 248, .height = 200, .pictureType = 0, .deblocking = 1, .quantizer = 31}, 248, 200},
      {{.version = 1, .sizeCode = 1, .width = 1000, .height = 700, .pictureType = 1, .quantizer = 2}, 1000, 700},
      {{.sizeCode = 2, .pictureType = 2}, 352, 288},
      {{.sizeCode = 3}, 176, 144},
      {{.sizeCode = 4}, 128, 96},
      {{.sizeCode = 5}, 320, 240},
      {{.sizeCode = 6}, 160, 120},
  };
  for (const Case& c : cases) {
    const Bytes bytes = H263Header(c.fields);
    H263PictureHeader header;
    ASSERT_TRUE(ReadH263PictureHeader(bytes, header)) << "size code " << c.fields.sizeCode;
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.pictureType, static_cast<int>(c.fields.pictureType));
    EXPECT_EQ(header.deblocking, c.fields.deblocking != 0);
    EXPECT_EQ(header.quantizer, static_cast<int>(c.fields.quantizer));
    // Only picture type 0 counts as a key frame. Types 1 and 2 do not.
    EXPECT_EQ(IsVideoKeyFrame(static_cast<int>(VideoCodec::kH263), bytes), c.fields.pictureType == 0);
  }
}

TEST(H263PictureHeader, RejectsWhatIsNotAPictureHeader) {
  const H263Fields bad[] = {
      {.startCode = 3, .sizeCode = 3},           // wrong start code
      {.version = 2, .sizeCode = 3},             // unknown version
      {.sizeCode = 7},                           // reserved size
      {.sizeCode = 3, .pictureType = 3},         // reserved picture type
      {.sizeCode = 3, .quantizer = 0},           // no quantizer
      {.sizeCode = 0, .width = 0, .height = 8},  // empty picture
  };
  for (const H263Fields& fields : bad) {
    const Bytes bytes = H263Header(fields);
    H263PictureHeader header;
    EXPECT_FALSE(ReadH263PictureHeader(bytes, header));
    // A payload whose header is rejected is never taken for a key frame.
    EXPECT_FALSE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kH263), bytes));
  }
  // Cut short anywhere inside the header.
  const Bytes whole = H263Header({.sizeCode = 1, .width = 640, .height = 480});
  // Eight bytes are 64 bits, short of the 73 bits that size code 1 needs up to the quantizer, so
  // every prefix tried is incomplete.
  for (std::size_t size = 0; size < 9; ++size) {
    H263PictureHeader header;
    EXPECT_FALSE(ReadH263PictureHeader(std::span(whole).first(size), header)) << size << " bytes";
  }
}

TEST(VideoKeyFrames, Vp6FirstBitAfterTheAlphaOffset) {
  const Bytes key = {0x64, 0x30, 0x01};
  // The key and inter payloads differ only in the top bit of the first byte, so key-frame
  // detection rests on that bit alone.
  const Bytes inter = {0xE4, 0x30, 0x01};
  EXPECT_TRUE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6), key));
  EXPECT_FALSE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6), inter));
  EXPECT_FALSE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6), Bytes{}));
  // VP6 alpha: a 24-bit offset first; its own bits say nothing.
  EXPECT_TRUE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6Alpha), Bytes{0xFF, 0x00, 0x10, 0x64}));
  EXPECT_FALSE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6Alpha), Bytes{0x00, 0x00, 0x10, 0xE4}));
  // Nothing follows the offset, so there is no bit to read and the frame is not a key frame.
  EXPECT_FALSE(IsVideoKeyFrame(static_cast<int>(VideoCodec::kVp6Alpha), Bytes{0x00, 0x00, 0x10}));
}

// A screen video frame of 40 × 20 pixels in 16 × 16 blocks (3 × 2 blocks),
// with the given block sizes; each block's bytes start with `format`.
Bytes ScreenVideoFrame(bool version2, const std::vector<int>& blockSizes, std::uint8_t format = 0x10) {
  // Width and height each follow 4 zero bits in 12 bits. Version 2 adds one more byte. Each block
  // then has a 16-bit size and that many bytes. 40 × 20 gives ceil(40/16) × ceil(20/16) = 3 × 2 =
  // 6 blocks.
  BitWriter bits;
  bits.WriteUnsigned(0, 4);
  bits.WriteUnsigned(40, 12);
  bits.WriteUnsigned(0, 4);
  bits.WriteUnsigned(20, 12);
  if (version2) bits.WriteUnsigned(0, 8);
  for (int size : blockSizes) {
    bits.WriteUnsigned(static_cast<std::uint32_t>(size), 16);
    for (int i = 0; i < size; ++i) bits.WriteUnsigned(i == 0 ? format : 0x78, 8);
  }
  return bits.Data();
}

TEST(VideoKeyFrames, ScreenVideoFramesWithEveryBlockStandAlone) {
  const int v1 = static_cast<int>(VideoCodec::kScreenVideo), v2 = static_cast<int>(VideoCodec::kScreenVideo2);
  EXPECT_TRUE(IsVideoKeyFrame(v1, ScreenVideoFrame(false, {3, 3, 3, 3, 3, 3})));
  // A block size of 0 keeps that block from the previous frame, so the frame cannot stand alone.
  EXPECT_FALSE(IsVideoKeyFrame(v1, ScreenVideoFrame(false, {3, 3, 0, 3, 3, 3})));  // a block kept from before
  EXPECT_FALSE(IsVideoKeyFrame(v1, ScreenVideoFrame(false, {3, 3, 3, 3, 3})));     // cut short
  Bytes overlong = ScreenVideoFrame(false, {3, 3, 3, 3, 3, 3});
  // The last block is laid out as size high, size low, and 3 data bytes, so size() - 4 is its low
  // size byte. Setting it to 0x40 claims 64 bytes where only 3 remain.
  overlong[overlong.size() - 4] = 0x40;  // the last block claims more bytes than there are
  EXPECT_FALSE(IsVideoKeyFrame(v1, overlong));

  EXPECT_TRUE(IsVideoKeyFrame(v2, ScreenVideoFrame(true, {2, 2, 2, 2, 2, 2})));
  EXPECT_FALSE(IsVideoKeyFrame(v2, ScreenVideoFrame(true, {2, 2, 2, 2, 2, 2}, 0x14)));  // difference region
  EXPECT_FALSE(IsVideoKeyFrame(v2, ScreenVideoFrame(true, {2, 2, 2, 2, 2, 2}, 0x11)));  // previous frame's dictionary
  // Two bytes cannot hold the width and height fields, so the frame is not a key frame.
  EXPECT_FALSE(IsVideoKeyFrame(v2, Bytes{0x00, 0x00}));
}

// Ids 2 to 6 are known and have names. Other ids are named "unknown" and are never taken for key
// frames.
TEST(VideoCodecs, KnownIdsAndNames) {
  for (int id = 2; id <= 6; ++id) {
    EXPECT_TRUE(IsKnownVideoCodec(id));
    EXPECT_STRNE(VideoCodecName(id), "unknown");
  }
  for (int id : {0, 1, 7, 255}) {
    EXPECT_FALSE(IsKnownVideoCodec(id));
    EXPECT_STREQ(VideoCodecName(id), "unknown");
    EXPECT_FALSE(IsVideoKeyFrame(id, Bytes{0, 0, 0, 0}));
  }
}

}  // namespace
}  // namespace engine
