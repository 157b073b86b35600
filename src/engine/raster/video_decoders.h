#pragma once

// The decoder state of the video objects on one player layer's display
// lists. Only drawing needs decoded pictures, so the state lives beside the
// renderer rather than in the display objects, keyed by the object's
// serial: an object keeps its decoder while it stays on the display list
// (each frame steps on from the one it showed), loses it once it has left,
// and at most kMaxLiveVideoDecoders objects decode at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/decode/video/video_frame_stepper.h"
#include "engine/parse/video.h"
#include "engine/timeline/display_list.h"

namespace engine {

class VideoDecoders {
 public:
  // Frees the decoders of objects that are no longer anywhere on the
  // display lists under `root` (nested clips included).
  void KeepOnly(const TimelineInstance& root);

  // The frame stepper of video object `object`, which shows `stream`,
  // made on first use with pictures in Cairo's pixel layout; null when
  // kMaxLiveVideoDecoders other objects hold one.
  VideoFrameStepper* For(const DisplayObject& object, const VideoStream& stream);

  std::size_t Live() const { return steppers_.size(); }

 private:
  std::map<std::uint64_t, std::unique_ptr<VideoFrameStepper>> steppers_;
};

}  // namespace engine
