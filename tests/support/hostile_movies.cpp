/*
 * Builds seven small SWF movies that load a renderer heavily: a long blur chain, a thousand
 * blurred placements, sixty nested blurred sprites, thousands of masks and of multiply-blended
 * layers, an enormous stage and a header frame count far above the frames present. Each starts
 * from StageWriter's zlib writer with a white background and one stage-sized blue rectangle shape,
 * adds placements through Place, and ends with one shown frame in Finish. MakeHostileMovie maps a
 * kind to its name and bytes; HostileMovies makes every kind in enum order.
 */
#include "tests/support/hostile_movies.h"

#include <cstdint>
#include <limits>

#include "tests/support/swf_movie.h"

namespace testsupport {

namespace {

// 16.16 fixed point, truncated toward zero: 64 becomes 64 × 65536 = 0x00400000.
void WriteFixed16(BitWriter& out, double value) {
  out.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 65536)));
}

// 20 units per pixel, so 11000 × 8000 is the 550 × 400 stage.
constexpr Rect kStage{0, 11000, 0, 8000};  // 550 × 400 pixels
constexpr std::uint16_t kRectangleId = 1;

// A writer with the stage, a white background and the stage-sized blue
// rectangle every case draws with.
SwfWriter StageWriter() {
  SwfWriter swf;
  swf.compression = Compression::kZlib;
  swf.stage = kStage;
  swf.SetBackgroundColor(255, 255, 255);
  // Every case places this one shape, id 1, which covers the whole stage.
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(kRectangleId, kStage, {0, 0, 255, 255}));
  return swf;
}

void Place(SwfWriter& swf, const Placement& placement) { swf.AddTag(PlaceObjectCode(placement), PlaceObjectBody(placement)); }

// Version 3 placements, whose format carries a filter list, at an identity test matrix.
Placement Blurred(std::uint16_t depth, std::uint16_t id, const Bytes& filters) {
  Placement p;
  p.version = 3;
  p.depth = depth;
  p.characterId = id;
  p.matrix = TestMatrix{};
  p.filterList = filters;
  return p;
}

Bytes Finish(SwfWriter& swf) {
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

Bytes FilterChain() {
  SwfWriter swf = StageWriter();
  // One placement whose list holds 32 blurs of 255 × 255 with 15 passes each.
  Place(swf, Blurred(1, kRectangleId, FilterListOf(std::vector<Bytes>(32, BlurFilterRecord(255, 255, 15)))));
  return Finish(swf);
}

Bytes FilterFan() {
  SwfWriter swf = StageWriter();
  const Bytes blur = FilterListOf({BlurFilterRecord(64, 64, 15)});
  // The same blurred rectangle placed at depths 1 through 1000.
  for (std::uint16_t depth = 1; depth <= 1000; ++depth) Place(swf, Blurred(depth, kRectangleId, blur));
  return Finish(swf);
}

Bytes NestedFilteredClips() {
  SwfWriter swf = StageWriter();
  const Bytes blur = FilterListOf({BlurFilterRecord(32, 32, 15)});
  constexpr std::uint16_t kLevels = 60;
  std::uint16_t inner = kRectangleId;
  for (std::uint16_t level = 0; level < kLevels; ++level) {
    // Sprite ids run from 2 at level 0 to 61 at level 59, each sprite placing the previous id at
    // depth 1.
    const std::uint16_t id = static_cast<std::uint16_t>(kRectangleId + 1 + level);
    const Placement p = Blurred(1, inner, blur);
    Bytes tags = EncodeTag(PlaceObjectCode(p), PlaceObjectBody(p));
    const Bytes show = EncodeTag(kTagShowFrame, {});
    const Bytes end = EncodeTag(kTagEnd, {});
    tags.insert(tags.end(), show.begin(), show.end());
    tags.insert(tags.end(), end.begin(), end.end());
    // A one-frame sprite whose tags are the placement, ShowFrame and End.
    swf.AddTag(kTagDefineSprite, SpriteBody(id, 1, tags));
    inner = id;
  }
  // Only the outermost sprite is placed on the main timeline.
  Place(swf, Blurred(1, inner, blur));
  return Finish(swf);
}

// Pairs of a mask and the rectangle it covers, at depths 2k + 1 and 2k + 2.
Bytes MaskFan() {
  SwfWriter swf = StageWriter();
  // 3000 pairs use depths 1 to 6000, each mask clipping only the depth just above it.
  for (std::uint16_t k = 0; k < 3000; ++k) {
    Placement mask;
    mask.depth = static_cast<std::uint16_t>(2 * k + 1);
    mask.characterId = kRectangleId;
    mask.matrix = TestMatrix{};
    mask.clipDepth = static_cast<std::uint16_t>(2 * k + 2);
    Place(swf, mask);
    Placement content;
    content.depth = static_cast<std::uint16_t>(2 * k + 2);
    content.characterId = kRectangleId;
    content.matrix = TestMatrix{};
    Place(swf, content);
  }
  return Finish(swf);
}

Bytes BlendFan() {
  SwfWriter swf = StageWriter();
  for (std::uint16_t depth = 1; depth <= 3000; ++depth) {
    Placement p;
    p.version = 3;
    p.depth = depth;
    p.characterId = kRectangleId;
    p.matrix = TestMatrix{};
    p.blendMode = 3;  // multiply
    Place(swf, p);
  }
  return Finish(swf);
}

Bytes HugeStage() {
  SwfWriter swf = StageWriter();
  // 2147483647 >> 1 = 1073741823 for both the width and the height.
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max() >> 1;  // 31-bit signed fields
  swf.stage = {0, kLargest, 0, kLargest};
  Placement p;
  p.characterId = kRectangleId;
  p.matrix = TestMatrix{};
  Place(swf, p);
  return Finish(swf);
}

Bytes LyingFrameCount() {
  SwfWriter swf = StageWriter();
  // The header claims 65535 frames while Finish writes a single ShowFrame.
  swf.frameCount = 65535;
  Placement p;
  p.characterId = kRectangleId;
  p.matrix = TestMatrix{};
  Place(swf, p);
  return Finish(swf);
}

}  // namespace

Bytes BlurFilterRecord(double blurX, double blurY, int passes) {
  BitWriter out;
  out.WriteU8(1);  // blur
  WriteFixed16(out, blurX);
  WriteFixed16(out, blurY);
  // The pass count sits in the top five bits of the last byte: 15 passes give 15 << 3 = 120;
  // counts above 31 do not fit.
  out.WriteU8(static_cast<std::uint8_t>(passes << 3));
  return out.Data();
}

Bytes FilterListOf(const std::vector<Bytes>& records) {
  // The leading count byte is the record count truncated to 8 bits; the 32 records of the chain
  // fit.
  Bytes out{static_cast<std::uint8_t>(records.size())};
  for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
  return out;
}

HostileMovie MakeHostileMovie(HostileKind kind) {
  switch (kind) {
    case HostileKind::kFilterChain: return {kind, "filter_chain", FilterChain()};
    case HostileKind::kFilterFan: return {kind, "filter_fan", FilterFan()};
    case HostileKind::kNestedFilteredClips: return {kind, "nested_filtered_clips", NestedFilteredClips()};
    case HostileKind::kMaskFan: return {kind, "mask_fan", MaskFan()};
    case HostileKind::kBlendFan: return {kind, "blend_fan", BlendFan()};
    case HostileKind::kHugeStage: return {kind, "huge_stage", HugeStage()};
    case HostileKind::kLyingFrameCount: return {kind, "lying_frame_count", LyingFrameCount()};
  }
  // Reached only for a value that is none of the listed kinds: an empty name and no bytes.
  return {kind, "", {}};
}

std::vector<HostileMovie> HostileMovies() {
  std::vector<HostileMovie> movies;
  for (HostileKind kind : {HostileKind::kFilterChain, HostileKind::kFilterFan, HostileKind::kNestedFilteredClips,
                           HostileKind::kMaskFan, HostileKind::kBlendFan, HostileKind::kHugeStage,
                           HostileKind::kLyingFrameCount})
    movies.push_back(MakeHostileMovie(kind));
  return movies;
}

}  // namespace testsupport
