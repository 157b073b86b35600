#pragma once

// Live display lists: what each timeline (the root of a layer and every
// placed sprite) shows at its current frame, and the frame stepping that
// builds them from the parsed frame lists. Scripts are not run here: a
// timeline reports to TimelineScripts what became due (frame scripts,
// objects made, loaded and removed) and offers the operations scripts
// perform (gotos, objects made at a depth, depth swaps).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parse/movie_data.h"
#include "engine/parse/records.h"

namespace engine {

class TimelineInstance;
struct DisplayObject;

// The script layer's view of the timelines it drives. Each call reports
// something that became due; the listener queues it and runs it after the
// step, so the display lists never change while a timeline walks them.
class TimelineScripts {
 public:
  virtual ~TimelineScripts() = default;
  // A DoAction of the frame `timeline` just showed.
  virtual void FrameScript(TimelineInstance& timeline, const FrameScript& script) = 0;
  // A DoInitAction of a frame `timeline` reached (also when a goto passes
  // over that frame; the listener runs each sprite's once).
  virtual void InitScript(TimelineInstance& timeline, const InitScript& script) = 0;
  // `object` was made on `parent`'s list; a sprite's first frame follows.
  virtual void Created(TimelineInstance& parent, DisplayObject& object) = 0;
  // `object`'s first frame is on stage.
  virtual void Loaded(TimelineInstance& parent, DisplayObject& object) = 0;
  // `object` is about to leave `parent`'s list.
  virtual void Removing(TimelineInstance& parent, DisplayObject& object) = 0;
};

// Shared bookkeeping of one player's layer: the movie, the budget of
// objects that may be alive at once, the script listener (null for a
// movie without scripts), and a count of changes to what the display
// lists show.
struct PlayContext {
  const MovieData* movie = nullptr;
  std::size_t liveObjects = 0;
  std::uint64_t nextSerial = 1;
  TimelineScripts* scripts = nullptr;
  // Raised by everything that may change how any timeline of the layer
  // looks: a frame's placement commands, an object made or removed. A
  // step that leaves it unchanged draws exactly what the step before drew,
  // which lets a conversion skip drawing and encoding that frame. Anything
  // new that changes a display object's look from one frame to the next
  // (a property that moves by itself, a video that follows the frames
  // played, a script) must raise it too.
  std::uint64_t changes = 0;
};

// Depths: the tags' depths as stored (1..65535). Scripts number depths
// from this offset down (a tag's depth 1 is -16383 to them); what scripts
// make goes at 0 and above.
inline constexpr int kScriptDepthOffset = 16384;
// The deepest depth scripts may use.
inline constexpr int kMaxScriptDepth = 2130690045;

// Bitmap fill ids of a scripted drawing count down from here; the
// drawing's own bitmaps resolve them (movies rarely use ids this high).
inline constexpr std::uint16_t kScriptedBitmapIds = 65535;

// What scripts gave an object beyond what the tags say. Empty for objects
// no script touched, so script-free movies draw as before.
struct ScriptedState {
  std::shared_ptr<const Shape> drawing;    // the drawing API's shape, drawn under the children
  // Pixels the drawing's bitmap fills show: fill id 65535 is the first,
  // 65534 the second, and so on.
  std::vector<std::shared_ptr<const Bitmap>> drawingBitmaps;
  std::shared_ptr<const EditText> text;    // a text field as scripts left it
  std::shared_ptr<const Bitmap> bitmap;    // an attached BitmapData's pixels
  bool bitmapSmoothing = false;
  // Scripts set the transform: the timeline no longer moves the object.
  bool transformed = false;
  // setMask: the serial of the object whose shapes this one shows through
  // (0: none), and whether this object masks another (then it is not
  // drawn itself).
  std::uint64_t maskSerial = 0;
  bool masksOthers = false;
  // scrollRect, in the object's twips: the object shows only this
  // rectangle of its content, with the rectangle's corner at its origin.
  std::optional<RectTwips> scrollRect;
  // scale9Grid, in the object's twips: drawn as a DefineScalingGrid would.
  std::optional<RectTwips> scale9Grid;
};

struct DisplayObject {
  int depth = 0;
  std::uint16_t characterId = 0;
  const Character* character = nullptr;
  std::uint64_t serial = 0;  // tells a replaced object from its predecessor
  int createdFrame = 0;      // the parent timeline's frame that created it; -1: made by a script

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

  // The placement's onClipEvent handlers.
  std::shared_ptr<const std::vector<ClipEventHandler>> clipEvents;
  // A character made by a script (an empty clip, a text field) that the
  // movie's dictionary does not hold.
  std::shared_ptr<const Character> ownCharacter;
  ScriptedState scripted;

  // A movie a script loaded into this clip (its content is that movie's
  // root timeline, whose commands name that movie's characters); kept
  // alive here for as long as the clip shows it.
  std::shared_ptr<const MovieData> loadedMovie;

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
  // `owner`: the object whose sprite this is (null for a level's root).
  // `movie`: the movie whose dictionary the timeline's commands name; null
  // for the context's movie.
  TimelineInstance(const Timeline& timeline, int nesting, DisplayObject* owner = nullptr,
                   const MovieData* movie = nullptr)
      : timeline_(&timeline), nesting_(nesting), owner_(owner), movie_(movie) {}
  ~TimelineInstance();

  // Shows frame 0 (only the first call does anything).
  void Start(PlayContext& context);
  // Moves one frame on when playing, looping at the end; then moves every
  // child sprite that existed before this step one frame on as well.
  void Advance(PlayContext& context);

  int CurrentFrame() const { return frame_; }
  int FrameCount() const { return timeline_->PlayLength(); }
  bool Playing() const { return playing_; }
  const Timeline& Source() const { return *timeline_; }
  DisplayObject* Owner() const { return owner_; }
  int Nesting() const { return nesting_; }
  // The movie whose characters this timeline shows (null: the context's).
  const MovieData* Movie() const { return movie_; }
  const std::map<int, DisplayObject>& Objects() const { return objects_; }

  // Objects alive in this subtree (this list and all nested ones).
  std::size_t CountObjects() const;

  // ---- what scripts do ----

  // Shows `frame` as a goto does: frames between are applied without
  // their scripts, the target's scripts are reported. False when the
  // timeline is already there.
  bool GotoFrame(PlayContext& context, int frame);
  void SetPlaying(bool playing) { playing_ = playing; }
  int FindLabel(std::string_view label) const;  // -1 when there is none
  DisplayObject* ObjectAt(int depth);
  DisplayObject* FindByName(std::string_view name, bool caseSensitive);
  // A new object at `depth` showing `character` (what was there goes
  // first); null when the character is missing or the budget is spent.
  // `own` keeps a character the dictionary does not hold; `like` gives its
  // placement (transform, colours, effects, clip events) to the new one.
  DisplayObject* Create(PlayContext& context, int depth, const Character* character, std::uint16_t characterId,
                        std::string name, std::shared_ptr<const Character> own = nullptr,
                        const DisplayObject* like = nullptr);
  bool RemoveAt(PlayContext& context, int depth);
  // Replaces the content of `object` (on this list) by `movie`'s root
  // timeline, shown from its first frame, as loading a movie into a clip
  // does: the clip keeps its place, name, transform and clip events; what
  // scripts drew or set on it goes. False when the budget of objects is
  // spent (the clip is then empty).
  bool LoadMovie(PlayContext& context, DisplayObject& object, std::shared_ptr<const MovieData> movie);
  // Moves the object at `from` to `to`, and whatever was at `to` to `from`.
  bool SwapDepths(int from, int to);
  // One above the deepest object (at least kScriptDepthOffset).
  int NextHighestDepth() const;

 private:
  // Applies a frame's commands; `scripts`: report its frame scripts.
  void ApplyFrame(PlayContext& context, int frameIndex, bool scripts);
  void Apply(PlayContext& context, const PlaceCommand& command, int frameIndex);
  void Remove(PlayContext& context, int depth);
  // Gives `object` (already in the list) its character; a sprite starts
  // at its first frame. False when the character is unknown.
  bool Instantiate(PlayContext& context, DisplayObject& object, const Character* character,
                   std::uint16_t characterId);
  void Release(PlayContext& context, DisplayObject& object);
  const MovieData& Dictionary(const PlayContext& context) const { return movie_ ? *movie_ : *context.movie; }

  const Timeline* timeline_;
  int nesting_;
  DisplayObject* owner_;
  const MovieData* movie_;
  int frame_ = -1;
  bool playing_ = true;
  std::map<int, DisplayObject> objects_;
};

}  // namespace engine
