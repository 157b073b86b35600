#include "engine/decode/video/video_frame_stepper.h"

#include <algorithm>
#include <utility>

namespace engine {

VideoFrameTable VideoFrameTable::Make(int codecId, std::vector<std::span<const std::uint8_t>> payloads) {
  VideoFrameTable table;
  table.payloads = std::move(payloads);
  table.keyFrames.reserve(table.payloads.size());
  for (const auto& payload : table.payloads)
    table.keyFrames.push_back(!payload.empty() && IsVideoKeyFrame(codecId, payload));
  return table;
}

VideoFrameStepper::VideoFrameStepper(const VideoStreamInfo& stream, const VideoFrameTable& frames,
                                     VideoPixelFormat format)
    : frames_(frames), decoder_(stream, format) {}

int VideoFrameStepper::LastFrameAtOrBefore(int frame) const {
  for (int i = std::min(frame, frames_.Count() - 1); i >= 0; --i)
    if (!frames_.payloads[i].empty()) return i;
  return -1;
}

int VideoFrameStepper::LastKeyFrameAtOrBefore(int frame) const {
  for (int i = std::min(frame, frames_.Count() - 1); i >= 0; --i)
    if (frames_.keyFrames[i]) return i;
  return -1;
}

void VideoFrameStepper::DecodeRange(int first, int last, std::vector<std::string>& problems) {
  for (int i = first; i <= last; ++i) {
    if (frames_.payloads[i].empty()) continue;
    ++framesDecoded_;
    VideoDecodeResult result = decoder_.Decode(frames_.payloads[i]);
    if (!result.Ok()) problems.push_back("frame " + std::to_string(i) + ": " + result.message);
    if (result.status == VideoDecodeStatus::kUnsupportedCodec) break;  // every frame would say the same
  }
  current_ = last;
}

std::vector<std::string> VideoFrameStepper::Show(int frame) {
  std::vector<std::string> problems;
  const int target = LastFrameAtOrBefore(frame);
  if (target < 0 || target == current_) return problems;
  const int key = LastKeyFrameAtOrBefore(target);
  // Going on from the current frame is right when no key frame lies
  // between it and the target: the decoder's references are the ones the
  // next frames need.
  if (current_ >= 0 && current_ < target && current_ >= key) {
    DecodeRange(current_ + 1, target, problems);
  } else {
    decoder_.Reset();
    DecodeRange(std::max(key, 0), target, problems);
  }
  return problems;
}

}  // namespace engine
