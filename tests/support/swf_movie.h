#pragma once

// Tag bodies for test movies: placements, removals, sprites, bitmaps and
// simple solid rectangles, laid out as the format stores them. Use with
// SwfWriter::AddTag(code, body).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

namespace testsupport {

enum TagCode : int {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagDefineShape = 2,
  kTagPlaceObject = 4,
  kTagRemoveObject = 5,
  kTagDefineBits = 6,
  kTagJpegTables = 8,
  kTagDefineBitsLossless = 20,
  kTagDefineBitsJpeg2 = 21,
  kTagPlaceObject2 = 26,
  kTagRemoveObject2 = 28,
  kTagDefineShape3 = 32,
  kTagDefineBitsJpeg3 = 35,
  kTagDefineBitsLossless2 = 36,
  kTagDefineSprite = 39,
  kTagFrameLabel = 43,
  kTagDefineVideoStream = 60,
  kTagVideoFrame = 61,
  kTagPlaceObject3 = 70,
  kTagSymbolClass = 76,
  kTagDefineBitsJpeg4 = 90,
};

struct TestMatrix {
  double a = 1, b = 0, c = 0, d = 1;
  std::int32_t tx = 0, ty = 0;  // twips
};

struct TestColorTransform {
  std::int32_t rMult = 256, gMult = 256, bMult = 256, aMult = 256;
  std::int32_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};

void WriteMatrix(BitWriter& out, const TestMatrix& m);
void WriteColorTransformWithAlpha(BitWriter& out, const TestColorTransform& cx);

// PlaceObject2 (or PlaceObject3 when `version` is 3) with the given fields.
struct Placement {
  int version = 2;
  std::uint16_t depth = 1;
  bool move = false;
  std::optional<std::uint16_t> characterId;
  std::optional<TestMatrix> matrix;
  std::optional<TestColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;
  // PlaceObject3 only. `hasImage` sets the flag that says the object is a
  // bitmap (made from the class name, or from the character id when there
  // is one).
  std::optional<std::string> className;
  bool hasImage = false;
  std::optional<Bytes> filterList;  // raw FILTERLIST bytes
  std::optional<std::uint8_t> blendMode;
  std::optional<bool> cacheAsBitmap;
  std::optional<bool> visible;
};
Bytes PlaceObjectBody(const Placement& placement);
int PlaceObjectCode(const Placement& placement);
// PlaceObject2 body with clip actions (onClipEvent handlers): each
// handler's event flags and its action bytes.
struct ClipHandler {
  std::uint32_t events;
  Bytes actions;
};
Bytes PlaceObjectWithClipActions(const Placement& placement, const std::vector<ClipHandler>& handlers);
Bytes RemoveObject2Body(std::uint16_t depth);
// SymbolClass body: class names for character ids.
Bytes SymbolClassBody(const std::vector<std::pair<std::uint16_t, std::string>>& symbols);

// DefineShape3 body: one solid rectangle (twips), RGBA fill, no line.
Bytes SolidRectangleShape(std::uint16_t id, const Rect& rect, Color color);
// DefineShape3 body: a rectangle filled with bitmap `bitmapId` (fill type
// 0x40..0x43) whose matrix scales one bitmap pixel to `pixelTwips` twips.
Bytes BitmapRectangleShape(std::uint16_t id, const Rect& rect, std::uint16_t bitmapId, std::uint8_t fillType,
                           double pixelTwips = 20);

// DefineSprite body from already encoded tags (use EncodeTag).
Bytes SpriteBody(std::uint16_t id, std::uint16_t frameCount, const Bytes& encodedTags);

// DefineBitsLossless(2) body; `pixels` are the uncompressed bytes after the
// header (colour table included), compressed here.
Bytes LosslessBody(std::uint16_t id, int format, int width, int height, int colorTableSize, const Bytes& pixels);

Bytes ZlibCompress(const Bytes& data);

// DefineVideoStream body: frame count, size in pixels, deblocking field
// (0..7), smoothing flag and codec id.
struct VideoStreamFields {
  std::uint16_t id = 1;
  std::uint16_t frameCount = 1;
  std::uint16_t width = 0, height = 0;
  int deblocking = 0;
  bool smoothing = false;
  std::uint8_t codecId = 2;
};
Bytes DefineVideoStreamBody(const VideoStreamFields& fields);
// VideoFrame body: the stream, the frame number and the codec's frame data.
Bytes VideoFrameBody(std::uint16_t streamId, std::uint16_t frameNumber, const Bytes& payload);

// Sorenson H.263 picture headers of 248 × 248 pixels, an intra and an inter
// picture, without picture data: sound to a reader of headers, undecodable
// to a decoder.
inline const Bytes kH263IntraHeader = {0x00, 0x00, 0x84, 0x00, 0x7C, 0x7C, 0x11, 0x26, 0x00};
inline const Bytes kH263InterHeader = {0x00, 0x00, 0x84, 0x00, 0x7C, 0x7C, 0x31, 0x26, 0x00};

// One tag of a test movie.
struct TestTag {
  int code;
  Bytes body;
};
TestTag VideoStreamTag(const VideoStreamFields& fields);
TestTag VideoFrameTag(std::uint16_t streamId, std::uint16_t frameNumber, const Bytes& payload);
TestTag PlaceTag(const Placement& placement);
// A new object of character `id` at `depth`, at the origin.
TestTag PlaceNewTag(std::uint16_t depth, std::uint16_t id);
TestTag RemoveTag(std::uint16_t depth);

// A movie of 100 × 100 pixels whose frames hold the given tags, each frame
// ended by ShowFrame.
Bytes MovieOfFrames(const std::vector<std::vector<TestTag>>& frames);

}  // namespace testsupport
