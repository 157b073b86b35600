#include "engine/timeline/display_list.h"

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
  if (length > 1) {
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
    frame_ = next;
    ApplyFrame(context, next);
  }

  for (const auto& [depth, serial] : children) {
    auto it = objects_.find(depth);
    if (it != objects_.end() && it->second.serial == serial && it->second.sprite) it->second.sprite->Advance(context);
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
  if (command.ratio) object.ratio = *command.ratio;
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
