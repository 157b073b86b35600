#include "engine/timeline/display_list.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace engine {

TimelineInstance::~TimelineInstance() = default;

std::size_t TimelineInstance::CountObjects() const {
  std::size_t count = objects_.size();
  for (const auto& [depth, object] : objects_)
    if (object.sprite) count += object.sprite->CountObjects();
  return count;
}

void TimelineInstance::Start(PlayContext& context) {
  if (frame_ >= 0) return;
  frame_ = 0;
  ApplyFrame(context, 0);
  RunFrameActions(context);
}

void TimelineInstance::Advance(PlayContext& context) {
  if (frame_ < 0) {
    Start(context);
    return;
  }
  // Children present before this step advance after it; children placed by
  // this step start at their first frame.
  std::vector<std::pair<std::uint16_t, std::uint64_t>> children;
  for (const auto& [depth, object] : objects_)
    if (object.sprite) children.emplace_back(depth, object.serial);

  const int length = timeline_->PlayLength();
  if (length > 1 && playing_) {
    int next = frame_ + 1;
    if (next >= length) {
      // Looping back to frame 0: objects made after frame 0 go; those made
      // by frame 0 stay and take frame 0's placement again.
      next = 0;
      std::vector<std::uint16_t> later;
      for (const auto& [depth, object] : objects_)
        if (object.createdFrame > 0) later.push_back(depth);
      for (std::uint16_t depth : later) Remove(context, depth);
    }
    for (auto& [depth, object] : objects_) ++object.framesSincePlaced;
    frame_ = next;
    ApplyFrame(context, next);
    RunFrameActions(context);
  }

  for (const auto& [depth, serial] : children) {
    auto it = objects_.find(depth);
    if (it != objects_.end() && it->second.serial == serial && it->second.sprite) it->second.sprite->Advance(context);
  }
}

namespace {

// Scripts run per step at most: a clip whose frames keep jumping to each
// other stops being followed after this many.
constexpr int kMaxScriptRunsPerStep = 16;

bool SameLabel(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

int TimelineInstance::FindLabel(const std::string& label) const {
  for (std::size_t f = 0; f < timeline_->frames.size(); ++f)
    for (const std::string& l : timeline_->frames[f].labels)
      if (SameLabel(l, label)) return static_cast<int>(f);
  return -1;
}

bool TimelineInstance::Seek(PlayContext& context, int target) {
  const int length = timeline_->PlayLength();
  target = std::clamp(target, 0, std::max(0, length - 1));
  if (target == frame_) return false;
  if (target > frame_) {
    for (int f = frame_ + 1; f <= target; ++f) ApplyFrame(context, f);
  } else {
    // Back: what was made after the target goes, and the frames up to it
    // are replayed over what stays (each object takes its placements again).
    std::vector<std::uint16_t> later;
    for (const auto& [depth, object] : objects_)
      if (object.createdFrame > target) later.push_back(depth);
    for (std::uint16_t depth : later) Remove(context, depth);
    for (int f = 0; f <= target; ++f) ApplyFrame(context, f);
  }
  frame_ = target;
  return true;
}

void TimelineInstance::RunFrameActions(PlayContext& context) {
  if (nesting_ == 0) return;
  for (int run = 0; run < kMaxScriptRunsPerStep; ++run) {
    if (frame_ < 0 || frame_ >= static_cast<int>(timeline_->frames.size())) return;
    bool moved = false;
    for (const ClipAction& action : timeline_->frames[static_cast<std::size_t>(frame_)].actions) {
      int target = -1;
      switch (action.kind) {
        case ClipAction::Kind::kStop:
          playing_ = false;
          continue;
        case ClipAction::Kind::kPlay:
          playing_ = true;
          continue;
        case ClipAction::Kind::kNextFrame:
          if (frame_ + 1 < timeline_->PlayLength()) target = frame_ + 1;
          playing_ = false;
          break;
        case ClipAction::Kind::kPrevFrame:
          if (frame_ > 0) target = frame_ - 1;
          playing_ = false;
          break;
        case ClipAction::Kind::kGotoFrame:
          target = action.frame;
          break;
        case ClipAction::Kind::kGotoLabel:
          target = FindLabel(action.label);
          break;
      }
      if (action.then == ClipAction::Then::kPlay) playing_ = true;
      if (action.then == ClipAction::Then::kStop) playing_ = false;
      // The target frame's own actions run once this script is done.
      if (target >= 0 && Seek(context, target)) moved = true;
    }
    if (!moved) return;
  }
}

void TimelineInstance::ApplyFrame(PlayContext& context, int frameIndex) {
  if (frameIndex < 0 || frameIndex >= static_cast<int>(timeline_->frames.size())) return;
  for (const PlaceCommand& command : timeline_->frames[static_cast<std::size_t>(frameIndex)].commands)
    Apply(context, command, frameIndex);
}

void TimelineInstance::Release(PlayContext& context, DisplayObject& object) {
  std::size_t count = 1;
  if (object.sprite) count += object.sprite->CountObjects();
  context.liveObjects -= std::min(context.liveObjects, count);
  object.sprite.reset();
}

void TimelineInstance::Remove(PlayContext& context, std::uint16_t depth) {
  auto it = objects_.find(depth);
  if (it == objects_.end()) return;
  Release(context, it->second);
  objects_.erase(it);
}

// Points the object at a character; a sprite gets a fresh timeline at its
// first frame. False when the character is unknown or the budget is spent.
bool TimelineInstance::Instantiate(PlayContext& context, DisplayObject& object, std::uint16_t characterId) {
  const Character* character = context.movie->Find(characterId);
  if (!character) return false;
  object.characterId = characterId;
  object.character = character;
  object.serial = context.nextSerial++;
  object.sprite.reset();
  if (character->kind == Character::Kind::kSprite && character->sprite && nesting_ + 1 < kMaxSpriteNesting) {
    object.sprite = std::make_unique<TimelineInstance>(*character->sprite, nesting_ + 1);
    object.sprite->Start(context);
  }
  return true;
}

namespace {
void ApplyProperties(DisplayObject& object, const PlaceCommand& command) {
  if (command.matrix) object.matrix = *command.matrix;
  if (command.colorTransform) object.colorTransform = *command.colorTransform;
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
}
}  // namespace

void TimelineInstance::Apply(PlayContext& context, const PlaceCommand& command, int frameIndex) {
  if (command.kind == PlaceCommand::Kind::kRemove) {
    Remove(context, command.depth);
    return;
  }
  auto existing = objects_.find(command.depth);
  if (command.move) {
    if (existing == objects_.end()) return;  // nothing to modify
    DisplayObject& object = existing->second;
    if (command.characterId && *command.characterId != object.characterId) {
      // Replacing the character keeps the placement's other properties.
      const std::size_t before = object.sprite ? object.sprite->CountObjects() : 0;
      DisplayObject replacement;
      if (!Instantiate(context, replacement, *command.characterId)) return;
      context.liveObjects -= std::min(context.liveObjects, before);
      object.characterId = replacement.characterId;
      object.character = replacement.character;
      object.serial = replacement.serial;
      object.sprite = std::move(replacement.sprite);
    }
    ApplyProperties(object, command);
    return;
  }
  if (!command.characterId) return;
  if (existing != objects_.end() && existing->second.characterId == *command.characterId &&
      existing->second.createdFrame == frameIndex) {
    // Frame 0 replayed on a loop: the object stays and takes its first
    // placement again.
    DisplayObject& object = existing->second;
    object.matrix = Matrix();
    object.colorTransform = ColorTransform();
    object.ratio = 0;
    object.ratioGiven = false;
    object.framesSincePlaced = 0;
    ApplyProperties(object, command);
    return;
  }
  if (existing != objects_.end()) Remove(context, command.depth);
  if (context.liveObjects >= kMaxDisplayObjects) return;
  DisplayObject object;
  object.depth = command.depth;
  object.createdFrame = frameIndex;
  ++context.liveObjects;
  if (!Instantiate(context, object, *command.characterId)) {
    --context.liveObjects;
    return;
  }
  ApplyProperties(object, command);
  objects_.emplace(command.depth, std::move(object));
}

}  // namespace engine
