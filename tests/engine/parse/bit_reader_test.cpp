/*
 * Checks the bit reader's field order, sign extension, alignment, little-endian byte values and
 * its ParseError on overrun. It then reads a MATRIX and a CXFORMWITHALPHA built by the test
 * BitWriter, and checks the colour transform's arithmetic, including clamping and flooring.
 */
#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"

#include <gtest/gtest.h>

#include "tests/support/swf_writer.h"

using engine::BitReader;
using testsupport::BitWriter;

TEST(BitReader, ReadsFieldsMostSignificantBitFirst) {
  // In 1011 0000, UBits(3) takes 101 = 5 and SBits(2) takes 10, which is -2 in two-bit two's
  // complement. Align then drops the three zero bits left, so U8 starts on 0xFF, and U16 reads
  // 0x34, 0x12 low byte first.
  const std::uint8_t data[] = {0b10110000, 0xFF, 0x34, 0x12};
  BitReader in(data, sizeof data);
  EXPECT_EQ(in.UBits(3), 0b101u);
  EXPECT_EQ(in.SBits(2), -2);  // bits 3-4 are "10"
  in.Align();
  EXPECT_EQ(in.U8(), 0xFF);
  EXPECT_EQ(in.U16(), 0x1234);
  EXPECT_TRUE(in.AtEnd());
}

TEST(BitReader, OverrunThrowsInsteadOfReadingPastTheEnd) {
  const std::uint8_t data[] = {1, 2, 3};
  BitReader in(data, sizeof data);
  EXPECT_THROW(in.U32(), engine::ParseError);
  // Three bytes hold 24 bits, so U32, 25 bits and Take(4) each overrun, and each gets its own
  // reader; UBits(33) must throw even on the reader whose Take(4) already failed.
  BitReader bits(data, sizeof data);
  EXPECT_THROW(bits.UBits(25), engine::ParseError);
  BitReader take(data, sizeof data);
  EXPECT_THROW(take.Take(4), engine::ParseError);
  EXPECT_THROW(take.UBits(33), engine::ParseError);
}

TEST(Records, MatrixAndColorTransformRoundTripThroughTheWriter) {
  BitWriter out;
  // MATRIX: scale 1.5/2.0, rotate 0.25/-0.25, translate -40, 60
  out.WriteUnsigned(1, 1);
  // Scale and rotate are 16.16 fixed point: 98304 / 65536 = 1.5 and 131072 / 65536 = 2.0.
  // Translation is plain signed, and its 8 bits hold -128 to 127.
  out.WriteUnsigned(19, 5);
  out.WriteSigned(98304, 19);
  out.WriteSigned(131072, 19);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(18, 5);
  out.WriteSigned(16384, 18);
  out.WriteSigned(-16384, 18);
  out.WriteUnsigned(8, 5);
  out.WriteSigned(-40, 8);
  out.WriteSigned(60, 8);
  out.Align();
  // CXFORMWITHALPHA: add and mult, 10 bits
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(10, 4);
  // The multipliers come first in r, g, b, a order, with 256 meaning 1.0, then the add terms; 10
  // signed bits hold -512 to 511.
  for (int v : {128, 256, 384, 64}) out.WriteSigned(v, 10);
  for (int v : {-255, 0, 10, 255}) out.WriteSigned(v, 10);
  const auto& bytes = out.Data();

  BitReader in(bytes.data(), bytes.size());
  const engine::Matrix m = engine::ReadMatrix(in);
  EXPECT_DOUBLE_EQ(m.a, 1.5);
  EXPECT_DOUBLE_EQ(m.d, 2.0);
  EXPECT_DOUBLE_EQ(m.b, 0.25);
  EXPECT_DOUBLE_EQ(m.c, -0.25);
  EXPECT_DOUBLE_EQ(m.tx, -40);
  EXPECT_DOUBLE_EQ(m.ty, 60);
  const engine::ColorTransform t = engine::ReadColorTransformWithAlpha(in);
  EXPECT_EQ(t.rMult, 128);
  EXPECT_EQ(t.aMult, 64);
  EXPECT_EQ(t.rAdd, -255);
  EXPECT_EQ(t.aAdd, 255);
  // Each channel becomes channel * mult / 256 + add, clamped to 0..255. For alpha, 255 * 64 / 256
  // = 63.75 lands on 63.
  const engine::Rgba c = t.Apply({200, 100, 50, 255});
  EXPECT_EQ(c.r, 0);    // 100 - 255 clamps at 0
  EXPECT_EQ(c.g, 100);
  EXPECT_EQ(c.b, 85);   // 50 * 1.5 + 10
  EXPECT_EQ(c.a, 255);  // 63 + 255 clamps at 255
}

TEST(Records, NegativeMultiplierFloorsLikeThePlayer) {
  engine::ColorTransform t;
  t.rMult = -1;  // 200 * -1 / 256 floors to -1, then +1 gives 0
  t.rAdd = 1;
  EXPECT_EQ(t.Apply({200, 0, 0, 255}).r, 0);
  t.rMult = -256;
  t.rAdd = 255;
  EXPECT_EQ(t.Apply({100, 0, 0, 255}).r, 155);
}
