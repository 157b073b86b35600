#pragma once

// Video fixtures made by the ffmpeg program: a short test pattern encoded
// with one of the Flash codecs into an FLV file, the frame payloads taken
// out of it (as a movie's VideoFrame tags hold them), and ffmpeg's own
// decode of the same file as RGBA frames to compare with.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

namespace testsupport {

struct FlvVideoFrame {
  int codecId = 0;
  bool keyFrame = false;  // as the FLV container marks it
  Bytes payload;          // the codec's frame data, after the FLV video header
};

// Video tags of an FLV file; throws std::runtime_error when it is not one.
std::vector<FlvVideoFrame> ReadFlvVideoFrames(const Bytes& flv);

struct EncodedVideo {
  int width = 0, height = 0;
  std::vector<FlvVideoFrame> frames;
  std::vector<Bytes> decodedRgba;  // ffmpeg's decode, one RGBA picture per frame
};

// Encodes `frameCount` frames of ffmpeg's moving test pattern with `encoder`
// ("flv", "flashsv", "flashsv2") and a key frame every `keyInterval`
// frames, and (with `decode`) decodes the result again with ffmpeg. Throws
// with ffmpeg's message when either step fails.
EncodedVideo EncodeTestVideo(const std::string& encoder, int width, int height, int frameCount, int keyInterval,
                             bool decode = true);

// Peak signal-to-noise ratio of two same-sized 8-bit pictures over the
// colour channels of RGBA pixels (alpha ignored); 99 for identical ones.
double RgbaPsnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixelCount);

}  // namespace testsupport
