/*
 * Reads the basic SWF records from a BitReader: colours byte by byte, and rectangles, matrices and
 * colour transforms as bit fields. Each bit-field reader aligns to a byte before and after, so
 * every such record starts and ends on a byte boundary.
 */
#include "engine/parse/records.h"

namespace engine {

Rgba ReadRgb(BitReader& in) {
  Rgba c;
  c.r = in.U8();
  c.g = in.U8();
  c.b = in.U8();
  return c;
}

Rgba ReadRgba(BitReader& in) {
  Rgba c = ReadRgb(in);
  c.a = in.U8();
  return c;
}

Rgba ReadArgb(BitReader& in) {
  Rgba c;
  c.a = in.U8();
  c.r = in.U8();
  c.g = in.U8();
  c.b = in.U8();
  return c;
}

RectTwips ReadRect(BitReader& in) {
  in.Align();
  // One 5-bit count sets the width of all four signed fields; with 15 bits each the record takes 5
  // + 60 = 65 bits, which the closing Align pads to 9 bytes.
  const int bits = static_cast<int>(in.UBits(5));
  RectTwips r;
  r.xmin = in.SBits(bits);
  r.xmax = in.SBits(bits);
  r.ymin = in.SBits(bits);
  r.ymax = in.SBits(bits);
  in.Align();
  return r;
}

Matrix ReadMatrix(BitReader& in) {
  in.Align();
  Matrix m;
  // The scale and rotate parts are optional; with a flag clear, a and d stay 1 or b and c stay 0,
  // as in the identity.
  if (in.Flag()) {
    const int bits = static_cast<int>(in.UBits(5));
    m.a = in.FBits(bits);
    m.d = in.FBits(bits);
  }
  if (in.Flag()) {
    const int bits = static_cast<int>(in.UBits(5));
    m.b = in.FBits(bits);
    m.c = in.FBits(bits);
  }
  // The translation has no flag, so its bit count is always read.
  const int bits = static_cast<int>(in.UBits(5));
  m.tx = in.SBits(bits);
  m.ty = in.SBits(bits);
  in.Align();
  return m;
}

namespace {
ColorTransform ReadCxform(BitReader& in, bool withAlpha) {
  in.Align();
  ColorTransform t;
  // The add flag comes before the multiply flag, yet the multipliers are read first; one 4-bit
  // count serves every field.
  const bool hasAdd = in.Flag();
  const bool hasMult = in.Flag();
  const int bits = static_cast<int>(in.UBits(4));
  if (hasMult) {
    t.rMult = in.SBits(bits);
    t.gMult = in.SBits(bits);
    t.bMult = in.SBits(bits);
    if (withAlpha) t.aMult = in.SBits(bits);
  }
  if (hasAdd) {
    t.rAdd = in.SBits(bits);
    t.gAdd = in.SBits(bits);
    t.bAdd = in.SBits(bits);
    if (withAlpha) t.aAdd = in.SBits(bits);
  }
  in.Align();
  return t;
}
}  // namespace

ColorTransform ReadColorTransform(BitReader& in) { return ReadCxform(in, false); }
ColorTransform ReadColorTransformWithAlpha(BitReader& in) { return ReadCxform(in, true); }

}  // namespace engine
