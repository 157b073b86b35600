#pragma once

// Embedded video: DefineVideoStream characters and the VideoFrame tags that
// fill them. Frame payloads stay in the movie's bytes; the stream keeps
// views of them.

#include <cstdint>

#include "engine/decode/video/video_frame_stepper.h"
#include "engine/decode/video/video_stream.h"
#include "engine/parse/bit_reader.h"

namespace engine {

struct VideoStream {
  VideoStreamInfo info;
  VideoFrameTable frames;
  int damagedFrames = 0;  // frames whose header is unreadable
};

// DefineVideoStream after the character id: frame count, size, flags
// (deblocking, smoothing) and codec id. Throws ParseError.
VideoStreamInfo ReadDefineVideoStream(BitReader& in);

}  // namespace engine
