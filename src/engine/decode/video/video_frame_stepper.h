#pragma once

// Shows any frame of one video stream: steps a decoder forward frame by
// frame, and for a jump backwards or past a key frame starts again at the
// last key frame before the wanted one (or at the stream's start when it
// has none). Stepping through a stream in order decodes each frame once.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/decode/video/video_decoder.h"

namespace engine {

// The frames of one stream by frame number: a view of each payload (empty
// where the movie has no frame of that number) and whether it is a key frame.
struct VideoFrameTable {
  std::vector<std::span<const std::uint8_t>> payloads;
  std::vector<bool> keyFrames;

  // Builds the table from payloads by frame number, finding the key frames.
  static VideoFrameTable Make(int codecId, std::vector<std::span<const std::uint8_t>> payloads);
  int Count() const { return static_cast<int>(payloads.size()); }
};

class VideoFrameStepper {
 public:
  // `frames` is viewed, not copied: it must outlive the stepper.
  VideoFrameStepper(const VideoStreamInfo& stream, const VideoFrameTable& frames, VideoPixelFormat format);

  // Brings the picture to frame `frame` (from 0): the last frame the movie
  // holds at or before it, so a stream that ends early keeps showing its
  // last frame. Returns what went wrong on the way (damaged frames, an
  // unsupported codec), empty when nothing did; the picture is then the
  // last one decoded well.
  std::vector<std::string> Show(int frame);

  // The picture of the frame shown (or the last good one); null when no
  // frame has been decoded well.
  const VideoPicture* Picture() { return decoder_.Picture(); }
  int CurrentFrame() const { return current_; }  // the frame number last stepped to, -1 before
  long FramesDecoded() const { return framesDecoded_; }

 private:
  int LastFrameAtOrBefore(int frame) const;
  int LastKeyFrameAtOrBefore(int frame) const;
  void DecodeRange(int first, int last, std::vector<std::string>& problems);

  const VideoFrameTable& frames_;
  VideoDecoder decoder_;
  int current_ = -1;
  long framesDecoded_ = 0;
};

}  // namespace engine
