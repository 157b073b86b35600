#pragma once

// What a movie says about one embedded video stream (its DefineVideoStream
// tag), and facts about the codecs' frame payloads that need no decoder.

#include <cstdint>
#include <span>

namespace engine {

// Codec ids of DefineVideoStream.
enum class VideoCodec : std::uint8_t {
  kH263 = 2,          // Sorenson H.263
  kScreenVideo = 3,
  kVp6 = 4,
  kVp6Alpha = 5,      // VP6 with a second stream for the alpha plane
  kScreenVideo2 = 6,
};

bool IsKnownVideoCodec(int codecId);
// "Sorenson H.263", "Screen Video", ...; "unknown" for other ids.
const char* VideoCodecName(int codecId);

// The deblocking field of the stream's flags.
enum class VideoDeblocking : std::uint8_t {
  kAsFrameSays = 0,  // the frame's own flag decides (H.263 picture header)
  kOff = 1,
  // 2..5: on, with stronger post-processing levels that only VP6 defines.
};

struct VideoStreamInfo {
  int codecId = 0;
  int width = 0;   // pixels, the size the stream is drawn at
  int height = 0;
  int deblocking = 0;  // 0..7 as stored (see VideoDeblocking)
  bool smoothing = false;
  int frameCount = 0;  // as declared; the movie may hold fewer frames
};

// Facts of the first bytes of a Sorenson H.263 frame.
struct H263PictureHeader {
  int width = 0;
  int height = 0;
  int pictureType = 0;  // 0 intra, 1 inter, 2 disposable inter
  bool deblocking = false;
  int quantizer = 0;  // 1..31
};

// Reads the picture header; false when the bytes do not start one.
bool ReadH263PictureHeader(std::span<const std::uint8_t> payload, H263PictureHeader& header);

// What is wrong with a frame's header, found without decoding it (a
// missing picture header, an alpha offset past the data, screen video
// blocks running past the end); null when the header is sound. A sound
// header does not promise that the rest decodes.
const char* VideoFrameProblem(int codecId, std::span<const std::uint8_t> payload);

// True when the frame can be decoded without the frames before it: an
// intra H.263 picture, a VP6 key frame, a screen video frame that carries
// every block without reference to the previous frame. False for damaged
// or unknown data.
bool IsVideoKeyFrame(int codecId, std::span<const std::uint8_t> payload);

}  // namespace engine
