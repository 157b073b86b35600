#pragma once

// Live display lists: what each timeline (the root of a layer and every
// placed sprite) shows at its current frame, and the frame stepping that
// builds them from the parsed frame lists.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/parse/records.h"
#include "engine/parse/movie_data.h"

namespace engine {

class TimelineInstance;

// Shared bookkeeping of one player's layer: the movie and the budget of
// objects that may be alive at once.
struct PlayContext {
  const MovieData* movie = nullptr;
  std::size_t liveObjects = 0;
  std::uint64_t nextSerial = 1;
};

struct DisplayObject {
  std::uint16_t depth = 0;
  std::uint16_t characterId = 0;
  const Character* character = nullptr;
  std::uint64_t serial = 0;  // tells a replaced object from its predecessor
  int createdFrame = 0;      // the parent timeline's frame that created it

  Matrix matrix;
  ColorTransform colorTransform;
  std::uint16_t ratio = 0;
  std::string name;
  std::uint16_t clipDepth = 0;  // > 0: a mask over depths depth+1 .. clipDepth

  // Display effects, drawn by the effects stage.
  std::string className;
  std::uint8_t blendMode = 0;
  bool cacheAsBitmap = false;
  bool visible = true;
  std::optional<Rgba> opaqueBackground;
  std::vector<Filter> filters;

  std::unique_ptr<TimelineInstance> sprite;  // for sprite characters

  // Video: the frame shown is the place records' ratio when one gave it,
  // else the number of frames the parent timeline has played since it
  // placed the object. (Decoding is drawing's business: the renderer keeps
  // each video object's decoder by serial.)
  bool ratioGiven = false;
  int framesSincePlaced = 0;
  int VideoFrameNumber() const { return ratioGiven ? ratio : framesSincePlaced; }
};

class TimelineInstance {
 public:
  TimelineInstance(const Timeline& timeline, int nesting) : timeline_(&timeline), nesting_(nesting) {}
  ~TimelineInstance();

  // Shows frame 0 (only the first call does anything) and runs its
  // actions.
  void Start(PlayContext& context);
  // Moves one frame on when playing, looping at the end, and runs the new
  // frame's actions; then moves every child sprite that existed before
  // this step one frame on as well. A clip whose actions stopped it holds
  // its frame.
  void Advance(PlayContext& context);

  int CurrentFrame() const { return frame_; }
  bool Playing() const { return playing_; }
  const Timeline& Source() const { return *timeline_; }
  const std::map<std::uint16_t, DisplayObject>& Objects() const { return objects_; }

  // Objects alive in this subtree (this list and all nested ones).
  std::size_t CountObjects() const;

 private:
  void ApplyFrame(PlayContext& context, int frameIndex);
  // Frame actions of nested clips (the root's actions do not move the root).
  void RunFrameActions(PlayContext& context);
  // Shows `target` as if the timeline had played up to it; false when the
  // clip is already there.
  bool Seek(PlayContext& context, int target);
  int FindLabel(const std::string& label) const;
  void Apply(PlayContext& context, const PlaceCommand& command, int frameIndex);
  void Remove(PlayContext& context, std::uint16_t depth);
  bool Instantiate(PlayContext& context, DisplayObject& object, std::uint16_t characterId);
  void Release(PlayContext& context, DisplayObject& object);

  const Timeline* timeline_;
  int nesting_;
  int frame_ = -1;
  bool playing_ = true;
  std::map<std::uint16_t, DisplayObject> objects_;
};

}  // namespace engine
