/*
 * Builds raw SWF tag bodies for test movies: placements and removals, SymbolClass entries,
 * single-rectangle DefineShape3 bodies with solid or bitmap fill, sprites, lossless bitmaps and
 * video tags. Bit-packed fields go through a BitWriter, while plain little-endian fields are
 * appended straight to a Bytes vector. The *Tag helpers pair a body with its tag code.
 * MovieOfFrames feeds those tags frame by frame into an SwfWriter to produce a whole file.
 */
#include "tests/support/swf_movie.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testsupport {

namespace {
// 16.16 fixed point: 1.5 becomes 98304.
std::int32_t Fixed(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
void WriteU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void WriteString(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  // SWF strings end with a zero byte.
  out.push_back(0);
}

int BitsFor(std::initializer_list<std::int32_t> values) {
  // Never returns less than 1, even when every value needs no bits.
  int bits = 1;
  for (std::int32_t v : values) bits = std::max(bits, BitWriter::SignedBits(v));
  return bits;
}

// One fill style, no lines; a rectangle drawn with four straight edges.
Bytes RectangleShape(std::uint16_t id, const Rect& rect, const Bytes& fillStyle) {
  BitWriter out;
  out.WriteU16(id);
  WriteRect(out, rect);
  out.WriteU8(1);  // fill style count
  out.WriteBytes(fillStyle);
  out.WriteU8(0);  // line style count
  // The only fill style is index 1, so a one-bit fill index suffices. There are no line styles, so
  // no line index bits.
  out.WriteUnsigned(1, 4);  // fill index bits
  out.WriteUnsigned(0, 4);  // line index bits
  // Style change: move to (xmin, ymin), fill1 = 1.
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(0b00101, 5);  // new styles, line, fill1, fill0, move
  const int moveBits = BitsFor({rect.xmin, rect.ymin});
  out.WriteUnsigned(static_cast<std::uint32_t>(moveBits), 5);
  out.WriteSigned(rect.xmin, moveBits);
  out.WriteSigned(rect.ymin, moveBits);
  out.WriteUnsigned(1, 1);  // fill1
  auto edge = [&out](std::int32_t dx, std::int32_t dy) {
    const int bits = BitsFor({dx, dy});
    out.WriteUnsigned(1, 1);  // edge
    out.WriteUnsigned(1, 1);  // straight
    // The width field stores NumBits minus 2, so widths below 2 are raised to 2.
    out.WriteUnsigned(static_cast<std::uint32_t>(std::max(bits, 2) - 2), 4);
    if (dx != 0 && dy != 0) throw std::logic_error("rectangle edges are axis aligned");
    out.WriteUnsigned(0, 1);  // not general
    // The vertical flag is 1 when only dy moves, and then only dy is written.
    out.WriteUnsigned(dx == 0 ? 1 : 0, 1);
    out.WriteSigned(dx == 0 ? dy : dx, std::max(bits, 2));
  };
  const std::int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
  // The four edges go right, up by h, left and down, returning to the start so the outline closes.
  edge(w, 0);
  edge(0, h);
  edge(-w, 0);
  edge(0, -h);
  out.WriteUnsigned(0, 6);  // end of shape
  return out.Data();
}
}  // namespace

void WriteMatrix(BitWriter& out, const TestMatrix& m) {
  out.Align();
  // Scale fields are written only when a or d differs from 1; otherwise only the zero flag bit is
  // written.
  const bool scale = m.a != 1 || m.d != 1;
  out.WriteUnsigned(scale, 1);
  if (scale) {
    const int bits = BitsFor({Fixed(m.a), Fixed(m.d)});
    out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    out.WriteSigned(Fixed(m.a), bits);
    out.WriteSigned(Fixed(m.d), bits);
  }
  const bool rotate = m.b != 0 || m.c != 0;
  out.WriteUnsigned(rotate, 1);
  if (rotate) {
    const int bits = BitsFor({Fixed(m.b), Fixed(m.c)});
    out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    out.WriteSigned(Fixed(m.b), bits);
    out.WriteSigned(Fixed(m.c), bits);
  }
  // The translate width is 0 when both values are zero, so only the 5-bit count is written.
  const int bits = (m.tx == 0 && m.ty == 0) ? 0 : BitsFor({m.tx, m.ty});
  out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
  if (bits > 0) {
    out.WriteSigned(m.tx, bits);
    out.WriteSigned(m.ty, bits);
  }
  // Aligning afterwards makes the next WriteU8 or WriteU16 start on a byte boundary.
  out.Align();
}

void WriteColorTransformWithAlpha(BitWriter& out, const TestColorTransform& cx) {
  out.Align();
  // All eight fields share one width, taken from the value that needs the most bits, and it is
  // stored in 4 bits.
  const int bits = BitsFor({cx.rMult, cx.gMult, cx.bMult, cx.aMult, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd});
  out.WriteUnsigned(1, 1);  // has add
  out.WriteUnsigned(1, 1);  // has mult
  out.WriteUnsigned(static_cast<std::uint32_t>(bits), 4);
  for (std::int32_t v : {cx.rMult, cx.gMult, cx.bMult, cx.aMult, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd})
    out.WriteSigned(v, bits);
  out.Align();
}

// Any version other than 3 yields PlaceObject2.
int PlaceObjectCode(const Placement& p) { return p.version == 3 ? kTagPlaceObject3 : kTagPlaceObject2; }

Bytes PlaceObjectWithClipActions(const Placement& placement, const std::vector<ClipHandler>& handlers) {
  Bytes body = PlaceObjectBody(placement);
  // Setting the top bit of the first flag byte marks clip actions as present.
  body[0] |= 0x80;  // has clip actions
  auto u16 = [&](std::uint32_t v) {
    body.push_back(static_cast<std::uint8_t>(v));
    body.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The handlers' event flags are ORed into the all-events field that comes before the handler
  // list.
  std::uint32_t all = 0;
  for (const ClipHandler& h : handlers) all |= h.events;
  // This 16-bit zero is the reserved field.
  u16(0);
  u32(all);
  for (const ClipHandler& h : handlers) {
    u32(h.events);
    // The size counts only this handler's action bytes.
    u32(static_cast<std::uint32_t>(h.actions.size()));
    body.insert(body.end(), h.actions.begin(), h.actions.end());
  }
  // Zero event flags end the handler list.
  u32(0);
  return body;
}

Bytes PlaceObjectBody(const Placement& p) {
  BitWriter out;
  std::uint8_t flags = 0;
  if (p.move) flags |= 0x01;
  // Each flag marks an optional field, and the fields are written below in the order the format
  // reads them.
  if (p.characterId) flags |= 0x02;
  if (p.matrix) flags |= 0x04;
  if (p.colorTransform) flags |= 0x08;
  if (p.ratio) flags |= 0x10;
  if (p.name) flags |= 0x20;
  if (p.clipDepth) flags |= 0x40;
  out.WriteU8(flags);
  if (p.version == 3) {
    std::uint8_t flags2 = 0;
    if (p.filterList) flags2 |= 0x01;
    if (p.blendMode) flags2 |= 0x02;
    if (p.cacheAsBitmap) flags2 |= 0x04;
    if (p.className) flags2 |= 0x08;
    if (p.hasImage) flags2 |= 0x10;
    if (p.visible) flags2 |= 0x20;
    out.WriteU8(flags2);
  }
  out.WriteU16(p.depth);
  Bytes tail;
  // In PlaceObject3, the class name comes right after the depth, before the character id.
  if (p.version == 3 && p.className) {
    Bytes s;
    WriteString(s, *p.className);
    out.WriteBytes(s);
  }
  if (p.characterId) out.WriteU16(*p.characterId);
  if (p.matrix) WriteMatrix(out, *p.matrix);
  if (p.colorTransform) WriteColorTransformWithAlpha(out, *p.colorTransform);
  if (p.ratio) out.WriteU16(*p.ratio);
  if (p.name) {
    Bytes s;
    WriteString(s, *p.name);
    out.WriteBytes(s);
  }
  if (p.clipDepth) out.WriteU16(*p.clipDepth);
  // Filters, blend mode, bitmap caching and visibility go only into PlaceObject3. hasImage sets a
  // flag bit and adds no field.
  if (p.version == 3) {
    if (p.filterList) out.WriteBytes(*p.filterList);
    if (p.blendMode) out.WriteU8(*p.blendMode);
    // The flag follows whether the optional is set, so cacheAsBitmap = false still sets the flag
    // and writes a 0 byte.
    if (p.cacheAsBitmap) out.WriteU8(*p.cacheAsBitmap ? 1 : 0);
    if (p.visible) out.WriteU8(*p.visible ? 1 : 0);
  }
  return out.Data();
}

Bytes RemoveObject2Body(std::uint16_t depth) {
  Bytes out;
  WriteU16(out, depth);
  return out;
}

Bytes SymbolClassBody(const std::vector<std::pair<std::uint16_t, std::string>>& symbols) {
  Bytes out;
  WriteU16(out, static_cast<std::uint16_t>(symbols.size()));
  for (const auto& [id, name] : symbols) {
    WriteU16(out, id);
    WriteString(out, name);
  }
  return out;
}

Bytes SolidRectangleShape(std::uint16_t id, const Rect& rect, Color color) {
  // Fill type 0x00 is a solid fill, followed by RGBA.
  return RectangleShape(id, rect, Bytes{0x00, color.r, color.g, color.b, color.a});
}

Bytes BitmapRectangleShape(std::uint16_t id, const Rect& rect, std::uint16_t bitmapId, std::uint8_t fillType,
                           double pixelTwips) {
  BitWriter style;
  style.WriteU8(fillType);
  style.WriteU16(bitmapId);
  // The matrix scales one bitmap pixel to pixelTwips and puts the bitmap's origin at the
  // rectangle's minimum corner. The default of 20 twips is one pixel.
  WriteMatrix(style, TestMatrix{pixelTwips, 0, 0, pixelTwips, rect.xmin, rect.ymin});
  return RectangleShape(id, rect, style.Data());
}

Bytes SpriteBody(std::uint16_t id, std::uint16_t frameCount, const Bytes& encodedTags) {
  Bytes out;
  WriteU16(out, id);
  WriteU16(out, frameCount);
  out.insert(out.end(), encodedTags.begin(), encodedTags.end());
  return out;
}

Bytes ZlibCompress(const Bytes& data) {
  // The buffer is sized by compressBound, the worst case, and then shrunk to the size compress
  // reports.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  out.resize(size);
  return out;
}

Bytes LosslessBody(std::uint16_t id, int format, int width, int height, int colorTableSize, const Bytes& pixels) {
  Bytes out;
  WriteU16(out, id);
  out.push_back(static_cast<std::uint8_t>(format));
  WriteU16(out, static_cast<std::uint16_t>(width));
  WriteU16(out, static_cast<std::uint16_t>(height));
  // Only format 3, the colour-mapped format, stores a table size, and it stores it minus one: 256
  // colours become 255.
  if (format == 3) out.push_back(static_cast<std::uint8_t>(colorTableSize - 1));
  const Bytes packed = ZlibCompress(pixels);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Bytes DefineVideoStreamBody(const VideoStreamFields& f) {
  BitWriter out;
  out.WriteU16(f.id);
  out.WriteU16(f.frameCount);
  out.WriteU16(f.width);
  out.WriteU16(f.height);
  out.WriteUnsigned(0, 4);  // reserved
  // Reserved 4 bits, deblocking 3 bits and smoothing 1 bit fill exactly one byte before the codec
  // id.
  out.WriteUnsigned(static_cast<std::uint32_t>(f.deblocking), 3);
  out.WriteUnsigned(f.smoothing ? 1 : 0, 1);
  out.WriteU8(f.codecId);
  return out.Data();
}

Bytes VideoFrameBody(std::uint16_t streamId, std::uint16_t frameNumber, const Bytes& payload) {
  BitWriter out;
  out.WriteU16(streamId);
  out.WriteU16(frameNumber);
  out.WriteBytes(payload);
  return out.Data();
}

TestTag VideoStreamTag(const VideoStreamFields& fields) { return {kTagDefineVideoStream, DefineVideoStreamBody(fields)}; }

TestTag VideoFrameTag(std::uint16_t streamId, std::uint16_t frameNumber, const Bytes& payload) {
  return {kTagVideoFrame, VideoFrameBody(streamId, frameNumber, payload)};
}

TestTag PlaceTag(const Placement& placement) { return {PlaceObjectCode(placement), PlaceObjectBody(placement)}; }

TestTag PlaceNewTag(std::uint16_t depth, std::uint16_t id) {
  Placement placement;
  placement.depth = depth;
  placement.characterId = id;
  return PlaceTag(placement);
}

TestTag RemoveTag(std::uint16_t depth) { return {kTagRemoveObject2, RemoveObject2Body(depth)}; }

Bytes MovieOfFrames(const std::vector<std::vector<TestTag>>& frames) {
  SwfWriter swf;
  // A stage of 0..2000 twips on each axis is 100 × 100 pixels.
  swf.stage = {0, 2000, 0, 2000};
  for (const auto& frame : frames) {
    for (const TestTag& tag : frame) swf.AddTag(tag.code, tag.body);
    swf.ShowFrame();
  }
  // End must come after the last ShowFrame and before Build so the movie's tag list is closed.
  swf.End();
  return swf.Build();
}

}  // namespace testsupport
