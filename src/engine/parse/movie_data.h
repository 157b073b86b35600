#pragma once

// The parsed form of a movie: the dictionary of characters and the frame
// lists of the root timeline and of every sprite. Built once by the movie
// parser, then only read by players.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/bitmap.h"
#include "engine/parse/action.h"
#include "engine/parse/filter_list.h"
#include "engine/parse/limits.h"
#include "engine/parse/records.h"

namespace engine {

struct Shape;        // shape.h
struct MorphShape;   // shape.h
struct Font;         // font.h
struct StaticText;   // text.h
struct EditText;     // edit_text.h
struct VideoStream;  // video.h

// One PlaceObject (1, 2 or 3) or RemoveObject (1 or 2) as the tag gave it.
struct PlaceCommand {
  enum class Kind : std::uint8_t { kPlace, kRemove };
  Kind kind = Kind::kPlace;
  std::uint16_t depth = 0;
  bool move = false;  // PlaceObject2/3: modify the object at `depth`

  std::optional<std::uint16_t> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;

  // PlaceObject3 extras, kept for the effects stage.
  std::optional<std::string> className;
  std::optional<std::uint8_t> blendMode;
  std::optional<bool> cacheAsBitmap;
  std::optional<bool> visible;
  std::optional<Rgba> opaqueBackground;
  std::optional<std::vector<Filter>> filters;
};

struct Frame {
  std::vector<PlaceCommand> commands;
  std::vector<std::string> labels;
  std::vector<ClipAction> actions;  // the frame's scripts, as far as they move the timeline
};

struct Timeline {
  std::vector<Frame> frames;  // one per ShowFrame, plus trailing commands
  int declaredFrameCount = 0;  // the header's (root) or the DefineSprite's count

  // Frames a player steps through before looping: the declared count, or
  // the frames found when the count is missing. Frames beyond the recorded
  // ones show the last recorded state.
  int PlayLength() const {
    const int recorded = static_cast<int>(frames.size());
    return declaredFrameCount > 0 ? declaredFrameCount : (recorded > 0 ? recorded : 1);
  }
};

struct Character {
  enum class Kind : std::uint8_t { kShape, kMorphShape, kBitmap, kSprite, kFont, kText, kEditText, kVideo, kOther };
  Kind kind = Kind::kOther;
  int tagCode = 0;  // the defining tag
  std::shared_ptr<const Shape> shape;
  std::shared_ptr<const MorphShape> morph;
  std::shared_ptr<const Bitmap> bitmap;
  std::shared_ptr<const Timeline> sprite;
  std::shared_ptr<Font> font;  // DefineFontInfo completes it while parsing
  std::shared_ptr<const StaticText> text;
  std::shared_ptr<const EditText> editText;
  std::shared_ptr<const VideoStream> video;
  // Sprites and buttons: the 9-slice grid (DefineScalingGrid) in the
  // character's twips; corners keep their size when the clip is scaled.
  std::optional<RectTwips> scalingGrid;
};

class MovieData {
 public:
  int version = 0;
  RectTwips stage;
  double frameRate = 0;
  int frameCount = 0;  // header
  std::optional<Rgba> background;
  Timeline root;
  std::map<std::uint16_t, Character> dictionary;
  // Tags that were damaged and skipped, for diagnostics ("tag 20 at byte 1234: ...").
  std::vector<std::string> warnings;
  // The uncompressed movie after its header, kept when video streams hold
  // views of their frames in it; empty otherwise.
  std::vector<std::uint8_t> body;

  const Character* Find(std::uint16_t id) const {
    auto it = dictionary.find(id);
    return it == dictionary.end() ? nullptr : &it->second;
  }
  const Bitmap* FindBitmap(std::uint16_t id) const {
    const Character* c = Find(id);
    return c && c->bitmap ? c->bitmap.get() : nullptr;
  }
  const Font* FindFont(std::uint16_t id) const {
    const Character* c = Find(id);
    return c && c->font ? c->font.get() : nullptr;
  }
};

}  // namespace engine
