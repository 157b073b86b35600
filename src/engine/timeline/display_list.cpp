/*
 * Steps each timeline's display list from frame to frame and carries out the list changes scripts
 * ask for. Start and Advance drive ApplyFrame, which hands each placement command to Apply in tag
 * order and reports the frame's scripts to the TimelineScripts listener between commands. Apply
 * makes, modifies or removes objects through Instantiate and Remove. All of them share the
 * PlayContext: liveObjects is the object budget, raised by callers for each object made and
 * lowered by Release; nextSerial stamps every instantiation; changes is raised on whatever may
 * alter the picture. A timeline shows nothing until Start runs, and Advance calls Start while
 * frame_ is still -1.
 */
#include "engine/timeline/display_list.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace engine {

TimelineInstance::~TimelineInstance() = default;

// Counts this list plus every nested sprite's list, recursively: 3 objects, one of them a sprite
// holding 2, gives 5.
std::size_t TimelineInstance::CountObjects() const {
  std::size_t count = objects_.size();
  for (const auto& [depth, object] : objects_)
    if (object.sprite) count += object.sprite->CountObjects();
  return count;
}

void TimelineInstance::Start(PlayContext& context) {
  // frame_ is -1 only before the first Start, so later calls change nothing.
  if (frame_ >= 0) return;
  frame_ = 0;
  ApplyFrame(context, 0, true);
}

void TimelineInstance::Advance(PlayContext& context) {
  if (frame_ < 0) {
    // The first Advance only shows frame 0; children made by it were already started by
    // Instantiate and do not step yet.
    Start(context);
    return;
  }
  // Children present before this step advance after it; children placed by
  // this step start at their first frame.
  std::vector<std::pair<int, std::uint64_t>> children;
  // Depth and serial are taken before the frame changes, so a child removed or replaced at the
  // same depth during this step (it then has a new serial) is not advanced.
  for (const auto& [depth, object] : objects_)
    if (object.sprite) children.emplace_back(depth, object.serial);

  const int length = timeline_->PlayLength();
  // A one-frame or stopped timeline keeps its frame, but its children still advance below.
  if (length > 1 && playing_) {
    int next = frame_ + 1;
    // With length 3 and frame_ 2, next becomes 3 and wraps to 0.
    if (next >= length) {
      // Looping back to frame 0: objects made after frame 0 go; those made
      // by frame 0 (and those scripts made) stay.
      next = 0;
      // Depths are gathered first because Remove erases from objects_, which would break a loop
      // over the map; script-made objects have createdFrame -1 and frame-0 objects 0, so neither
      // is removed.
      std::vector<int> later;
      for (const auto& [depth, object] : objects_)
        if (object.createdFrame > 0) later.push_back(depth);
      for (int depth : later) Remove(context, depth);
    }
    // Each object on the list counts one more frame since its placement, which drives
    // VideoFrameNumber when no ratio was given.
    for (auto& [depth, object] : objects_) {
      ++object.framesSincePlaced;
      // A video that follows the frames played shows another frame now.
      if (object.character != nullptr && object.character->kind == Character::Kind::kVideo && !object.ratioGiven)
        ++context.changes;
    }
    // frame_ is set before the commands run, so listeners asking CurrentFrame see the new frame.
    frame_ = next;
    ApplyFrame(context, next, true);
  }

  for (const auto& [depth, serial] : children) {
    auto it = objects_.find(depth);
    // The serial check skips an object that now sits at a recorded depth but was made during this
    // step.
    if (it != objects_.end() && it->second.serial == serial && it->second.sprite) it->second.sprite->Advance(context);
  }
}

namespace {

// Lengths are compared first, so strings of different size never match; case folding goes byte by
// byte through std::tolower on unsigned char, which keeps bytes above 127 out of negative values.
bool SameText(std::string_view a, std::string_view b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

int TimelineInstance::FindLabel(std::string_view label) const {
  // Returns the first frame, in frame order, that has a matching label; labels match regardless of
  // case.
  for (std::size_t f = 0; f < timeline_->frames.size(); ++f)
    for (const std::string& l : timeline_->frames[f].labels)
      if (SameText(l, label, false)) return static_cast<int>(f);
  return -1;
}

bool TimelineInstance::GotoFrame(PlayContext& context, int target) {
  const int length = timeline_->PlayLength();
  // Out-of-range targets are clamped: with 5 frames, 9 becomes 4 and -2 becomes 0; an empty
  // timeline clamps to 0.
  target = std::clamp(target, 0, std::max(0, length - 1));
  if (target == frame_) return false;
  if (target > frame_) {
    // Forward from an unstarted timeline (frame_ -1) starts at frame 0; only the target frame's
    // scripts are reported, while init scripts are reported for every frame passed.
    for (int f = frame_ + 1; f <= target; ++f) ApplyFrame(context, f, f == target);
  } else {
    // Back: what the timeline made after the target goes, and the frames
    // up to it are replayed over what stays (each object takes its
    // placements again).
    std::vector<int> later;
    // Objects made by frames after the target go; script-made ones (createdFrame -1) stay, and the
    // replay below meets the kept frame objects in Apply's branch that resets them to their first
    // placement instead of making them anew.
    for (const auto& [depth, object] : objects_)
      if (object.createdFrame > target) later.push_back(depth);
    for (int depth : later) Remove(context, depth);
    for (int f = 0; f <= target; ++f) ApplyFrame(context, f, f == target);
  }
  // frame_ changes only after every frame was applied, so during the replay CurrentFrame still
  // returns the frame the goto started from.
  frame_ = target;
  return true;
}

void TimelineInstance::ApplyFrame(PlayContext& context, int frameIndex, bool scripts) {
  // An index outside the frame list applies nothing.
  if (frameIndex < 0 || frameIndex >= static_cast<int>(timeline_->frames.size())) return;
  const Frame& frame = timeline_->frames[static_cast<std::size_t>(frameIndex)];
  if (!frame.commands.empty()) ++context.changes;
  TimelineScripts* listener = context.scripts;
  // Init scripts are reported even when `scripts` is false, before any command of the frame runs.
  if (listener)
    for (const InitScript& init : frame.initScripts) listener->InitScript(*this, init);
  // Scripts and placements are reported in the order of their tags.
  std::size_t next = 0;
  // Reports each script whose position is at most `position`; `next` persists across calls, so
  // each script is reported once: a script at position 1 comes after command 0 and before command
  // 1, one at commands.size() after the last command.
  auto reportUpTo = [&](std::size_t position) {
    for (; next < frame.scripts.size() && frame.scripts[next].position <= position; ++next)
      if (listener && scripts) listener->FrameScript(*this, frame.scripts[next]);
  };
  // One buffer is passed to Read for every command of the frame.
  PlaceCommand scratch;
  for (std::size_t i = 0; i < frame.commands.size(); ++i) {
    reportUpTo(i);
    Apply(context, frame.commands.Read(i, scratch), frameIndex);
  }
  reportUpTo(frame.commands.size());
}

void TimelineInstance::Release(PlayContext& context, DisplayObject& object) {
  // The object itself plus everything in its nested timelines; std::min keeps liveObjects from
  // wrapping below zero.
  std::size_t count = 1;
  if (object.sprite) count += object.sprite->CountObjects();
  context.liveObjects -= std::min(context.liveObjects, count);
  // Resetting the sprite destroys the whole nested subtree of timelines.
  object.sprite.reset();
}

void TimelineInstance::Remove(PlayContext& context, int depth) {
  auto it = objects_.find(depth);
  if (it == objects_.end()) return;
  // The listener is told while the object is still on the list.
  if (context.scripts) context.scripts->Removing(*this, it->second);
  // The listener may have removed it already (an unload handler's script
  // runs later, but a listener may act at once).
  it = objects_.find(depth);
  if (it == objects_.end()) return;
  ++context.changes;
  Release(context, it->second);
  objects_.erase(it);
}

bool TimelineInstance::Instantiate(PlayContext& context, DisplayObject& object, const Character* character,
                                   std::uint16_t characterId) {
  if (!character) return false;
  object.characterId = characterId;
  object.character = character;
  // Every instantiation takes a new serial, also when an existing DisplayObject gets a new
  // character, so holders of the old serial can tell the difference.
  object.serial = context.nextSerial++;
  object.sprite.reset();
  // Created is reported before any sprite timeline exists; Loaded below comes after the sprite
  // showed its first frame.
  if (context.scripts) context.scripts->Created(*this, object);
  // At the nesting limit a sprite character gets no timeline of its own, yet the object stays on
  // the list and true is returned.
  if (character->kind == Character::Kind::kSprite && character->sprite && nesting_ + 1 < kMaxSpriteNesting) {
    // A loaded movie's characters are its own; other sprites share ours.
    const MovieData* movie = object.loadedMovie ? object.loadedMovie.get() : movie_;
    object.sprite = std::make_unique<TimelineInstance>(*character->sprite, nesting_ + 1, &object, movie);
    // Start shows the child's frame 0 at once, which recursively instantiates its own children.
    object.sprite->Start(context);
  }
  if (context.scripts) context.scripts->Loaded(*this, object);
  return true;
}

namespace {
// Only fields the command carries are written; absent ones keep their current value.
void ApplyProperties(DisplayObject& object, const PlaceCommand& command) {
  // Once a script moved the object, the timeline no longer does.
  if (!object.scripted.transformed) {
    if (command.matrix) object.matrix = *command.matrix;
    if (command.colorTransform) object.colorTransform = *command.colorTransform;
  }
  if (command.ratio) {
    object.ratio = *command.ratio;
    object.ratioGiven = true;
  }
  if (command.name) object.name = *command.name;
  if (command.clipDepth) object.clipDepth = *command.clipDepth;
  if (command.className) object.className = *command.className;
  if (command.blendMode) object.blendMode = *command.blendMode;
  if (command.cacheAsBitmap) object.cacheAsBitmap = *command.cacheAsBitmap;
  if (command.visible) object.visible = *command.visible;
  if (command.opaqueBackground) object.opaqueBackground = *command.opaqueBackground;
  if (command.filters) object.filters = *command.filters;
  // The handler list is shared through the pointer, not copied.
  if (command.clipEvents) object.clipEvents = command.clipEvents;
}
}  // namespace

void TimelineInstance::Apply(PlayContext& context, const PlaceCommand& command, int frameIndex) {
  if (command.kind == PlaceCommand::Kind::kRemove) {
    Remove(context, command.depth);
    return;
  }
  // Three cases follow: modify an object (move), place on an empty depth, or place over an
  // existing object.
  auto existing = objects_.find(command.depth);
  if (command.move) {
    // A modify at an empty depth does nothing.
    if (existing == objects_.end()) return;  // nothing to modify
    DisplayObject& object = existing->second;
    if (command.characterId && *command.characterId != object.characterId) {
      // Replacing the character keeps the placement's other properties.
      const Character* character = Dictionary(context).Find(*command.characterId);
      if (!character) return;
      if (context.scripts) context.scripts->Removing(*this, object);
      // Only the nested objects are taken from the budget: the object stays on the list and stays
      // counted.
      const std::size_t before = object.sprite ? object.sprite->CountObjects() : 0;
      context.liveObjects -= std::min(context.liveObjects, before);
      object.ownCharacter.reset();
      // A movie a script loaded here goes with the content it showed.
      object.sprite.reset();
      object.loadedMovie.reset();
      // Instantiate gives the object a new serial and, for a sprite, a new timeline from its first
      // frame.
      Instantiate(context, object, character, *command.characterId);
    }
    // Properties apply after the character change, so a replaced object keeps its old placement
    // except where the command sets it.
    ApplyProperties(object, command);
    return;
  }
  const std::optional<std::uint16_t> characterId =
      command.characterId ? command.characterId
                          : (command.className ? Dictionary(context).FindClass(*command.className) : std::nullopt);
  // A placement naming neither a known id nor a class that resolves to one does nothing.
  if (!characterId) return;
  // Same character made by this very frame: happens when a loop or a backward goto replays the
  // frame that made it; the sprite timeline is not restarted.
  if (existing != objects_.end() && existing->second.characterId == *characterId &&
      existing->second.createdFrame == frameIndex) {
    // Frame 0 replayed on a loop: the object stays and takes its first
    // placement again.
    DisplayObject& object = existing->second;
    if (!object.scripted.transformed) {
      // Defaults are restored first so that properties the command leaves out return to their
      // initial values, unless a script owns the transform.
      object.matrix = Matrix();
      object.colorTransform = ColorTransform();
    }
    object.ratio = 0;
    object.ratioGiven = false;
    // Resetting the count restarts a video that follows the frames played.
    object.framesSincePlaced = 0;
    ApplyProperties(object, command);
    return;
  }
  // The old object is removed before the budget check, so with the budget spent the depth ends up
  // empty.
  if (existing != objects_.end()) Remove(context, command.depth);
  if (context.liveObjects >= kMaxDisplayObjects) return;
  const Character* character = Dictionary(context).Find(*characterId);
  if (!character) return;
  // std::map references stay valid while other entries are inserted or erased, so `object`
  // survives the listener calls in Instantiate.
  DisplayObject& object = objects_[command.depth];
  object.depth = command.depth;
  object.createdFrame = frameIndex;
  // Properties are applied before Instantiate so that Created and Loaded listeners see the name
  // and matrix from the tag.
  ApplyProperties(object, command);
  // Counted before Instantiate, so the object is counted before its nested children place theirs.
  ++context.liveObjects;
  Instantiate(context, object, character, *characterId);
}

DisplayObject* TimelineInstance::ObjectAt(int depth) {
  auto it = objects_.find(depth);
  return it == objects_.end() ? nullptr : &it->second;
}

DisplayObject* TimelineInstance::FindByName(std::string_view name, bool caseSensitive) {
  // Returns the first match in depth order; unnamed objects are skipped, so an empty name finds
  // nothing.
  for (auto& [depth, object] : objects_)
    if (!object.name.empty() && SameText(object.name, name, caseSensitive)) return &object;
  return nullptr;
}

DisplayObject* TimelineInstance::Create(PlayContext& context, int depth, const Character* character,
                                        std::uint16_t characterId, std::string name,
                                        std::shared_ptr<const Character> own, const DisplayObject* like) {
  if (!character || context.liveObjects >= kMaxDisplayObjects) return nullptr;
  // `like` may sit at `depth` itself: take its placement first.
  DisplayObject placement;
  if (like) {
    placement.matrix = like->matrix;
    placement.colorTransform = like->colorTransform;
    placement.ratio = like->ratio;
    placement.blendMode = like->blendMode;
    placement.cacheAsBitmap = like->cacheAsBitmap;
    placement.visible = like->visible;
    placement.opaqueBackground = like->opaqueBackground;
    placement.filters = like->filters;
    placement.clipEvents = like->clipEvents;
    // A copy of a clip showing a loaded movie shows that movie too.
    placement.loadedMovie = like->loadedMovie;
    placement.scripted.transformed = like->scripted.transformed;
  }
  if (objects_.count(depth)) Remove(context, depth);
  DisplayObject& object = objects_[depth];
  object = std::move(placement);
  object.depth = depth;
  // -1 keeps the object through loops and backward gotos, which remove only objects made by later
  // frames.
  object.createdFrame = -1;
  object.name = std::move(name);
  object.ownCharacter = std::move(own);
  ++context.liveObjects;
  Instantiate(context, object, character, characterId);
  return &object;
}

bool TimelineInstance::RemoveAt(PlayContext& context, int depth) {
  if (!objects_.count(depth)) return false;
  Remove(context, depth);
  return true;
}

bool TimelineInstance::LoadMovie(PlayContext& context, DisplayObject& object, std::shared_ptr<const MovieData> movie) {
  // Removing is reported for the old content, although the clip itself stays on the list.
  if (context.scripts) context.scripts->Removing(*this, object);
  const std::size_t before = object.sprite ? object.sprite->CountObjects() : 0;
  // Only the old nested objects leave the budget; the clip stays counted.
  context.liveObjects -= std::min(context.liveObjects, before);
  object.sprite.reset();
  ++context.changes;
  auto root = std::make_shared<Character>();
  root->kind = Character::Kind::kSprite;
  // The aliasing constructor shares ownership of the whole movie while pointing at its root
  // timeline, so the timeline lives as long as this character does.
  root->sprite = std::shared_ptr<const Timeline>(movie, &movie->root);
  // What scripts gave the old content goes; where scripts moved the clip
  // it stays.
  const bool transformed = object.scripted.transformed;
  object.scripted = ScriptedState();
  object.scripted.transformed = transformed;
  object.loadedMovie = std::move(movie);
  // ownCharacter keeps the made character alive, since object.character only points at it.
  object.ownCharacter = root;
  // With loadedMovie already set, Instantiate makes the child timeline resolve characters from the
  // loaded movie.
  Instantiate(context, object, root.get(), 0);
  // No sprite results when the nesting limit is reached.
  return object.sprite != nullptr;
}

bool TimelineInstance::SwapDepths(int from, int to) {
  // Swapping a depth with itself only reports whether an object is there.
  if (from == to) return objects_.count(from) != 0;
  auto a = objects_.extract(from);
  if (a.empty()) return false;
  // Both nodes are taken out before any insert, so the new keys never collide; an empty `to` just
  // moves the object.
  auto b = objects_.extract(to);
  // Map nodes keep their addresses: the objects stay where scripts point.
  a.key() = to;
  a.mapped().depth = to;
  objects_.insert(std::move(a));
  if (!b.empty()) {
    b.key() = from;
    b.mapped().depth = from;
    objects_.insert(std::move(b));
  }
  return true;
}

int TimelineInstance::NextHighestDepth() const {
  // The map is sorted, so rbegin is the deepest object: objects at 3 and 16390 give 16391, an
  // object only at 3 gives 16384.
  if (objects_.empty()) return kScriptDepthOffset;
  return std::max(kScriptDepthOffset, objects_.rbegin()->first + 1);
}

}  // namespace engine
