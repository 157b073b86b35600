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

// The frames of one stream in frame-number order: a view of each payload
// and whether it is a key frame. Movies may leave numbers out.
class VideoFrameTable {
 public:
  struct Entry {
    int number = 0;
    std::span<const std::uint8_t> payload;
    bool keyFrame = false;
  };

  // A table of payloads numbered from 0; empty payloads are frames the
  // movie does not hold.
  static VideoFrameTable Make(int codecId, const std::vector<std::span<const std::uint8_t>>& payloads);

  // Adds frame `number`, finding whether it is a key frame. A number the
  // table already holds keeps its first payload. Frames usually come in
  // order, which costs nothing extra.
  void Add(int codecId, int number, std::span<const std::uint8_t> payload);

  // Points every payload view at the same bytes in a copy of the buffer
  // they were read from (`from` and `to` are the two buffers' starts).
  void MoveViews(const std::uint8_t* from, const std::uint8_t* to);

  const std::vector<Entry>& Entries() const { return entries_; }
  // The index of the last entry numbered `frame` or less; -1 when none is.
  int IndexAtOrBefore(int frame) const;

 private:
  std::vector<Entry> entries_;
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
  std::shared_ptr<const VideoPicture> Picture() { return decoder_.Picture(); }
  // The number of the frame last stepped to; -1 before the first.
  int CurrentFrame() const;
  long FramesDecoded() const { return framesDecoded_; }

 private:
  int LastKeyIndexAtOrBefore(int index) const;
  void DecodeRange(int first, int last, std::vector<std::string>& problems);

  const VideoFrameTable& frames_;
  VideoDecoder decoder_;
  int current_ = -1;  // index into the table's entries
  long framesDecoded_ = 0;
};

}  // namespace engine
