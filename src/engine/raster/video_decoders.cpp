/*
 * Keeps one video frame stepper per video object on stage, keyed by the object's serial. For makes
 * a stepper on first request, up to kMaxLiveVideoDecoders of them. KeepOnly walks the timeline and
 * every nested sprite, then drops the steppers whose serial no longer appears.
 */
#include "engine/raster/video_decoders.h"

#include <set>

#include "engine/parse/limits.h"

namespace engine {
namespace {

void CollectVideoSerials(const TimelineInstance& timeline, std::set<std::uint64_t>& serials) {
  for (const auto& [depth, object] : timeline.Objects()) {
    if (object.character && object.character->kind == Character::Kind::kVideo) serials.insert(object.serial);
    if (object.sprite) CollectVideoSerials(*object.sprite, serials);
  }
}

}  // namespace

void VideoDecoders::KeepOnly(const TimelineInstance& root) {
  if (steppers_.empty()) return;  // movies without video cost no walk
  std::set<std::uint64_t> onStage;
  CollectVideoSerials(root, onStage);
  // A serial missing from the walk means the object has left; its stepper is destroyed with the
  // map entry.
  std::erase_if(steppers_, [&onStage](const auto& entry) { return !onStage.contains(entry.first); });
}

VideoFrameStepper* VideoDecoders::For(const DisplayObject& object, const VideoStream& stream) {
  auto it = steppers_.find(object.serial);
  if (it != steppers_.end()) return it->second.get();
  // A full map refuses newcomers without evicting anything, so steppers already held keep running.
  if (steppers_.size() >= kMaxLiveVideoDecoders) return nullptr;
  // Premultiplied ARGB in native words: Cairo's ARGB32.
  auto stepper = std::make_unique<VideoFrameStepper>(
      stream.info, stream.frames, VideoPixelFormat{VideoPixelOrder::kBgra, VideoAlpha::kPremultiplied});
  return steppers_.emplace(object.serial, std::move(stepper)).first->second.get();
}

}  // namespace engine
