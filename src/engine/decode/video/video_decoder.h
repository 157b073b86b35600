#pragma once

// Decodes the frames of one embedded video stream, one VideoFrame payload
// after another, into pictures of a plain pixel type. The codecs come from
// libavcodec; no libavcodec type shows in this header.
//
// Colour follows what Flash shows: BT.601 limited-range YUV, each chroma
// sample covering its 2 × 2 luma pixels; the colour of VP6 alpha streams is
// taken as already multiplied by the alpha plane. Sorenson H.263 pictures
// get the block-edge filter when deblocking is on.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/decode/video/video_picture.h"
#include "engine/decode/video/video_stream.h"

namespace engine {

// Largest picture a stream may decode to (either side and the area), so a
// hostile frame header cannot claim gigabytes.
constexpr int kMaxVideoSide = 4096;
constexpr long kMaxVideoPixels = 4096L * 2160;

enum class VideoDecodeStatus : std::uint8_t {
  kDecoded,           // a new picture
  kDamaged,           // the payload could not be decoded; the picture is the last good one
  kUnsupportedCodec,  // no decoder for the stream's codec id
};

struct VideoDecodeResult {
  VideoDecodeStatus status = VideoDecodeStatus::kDecoded;
  std::string message;  // what went wrong, for the movie's warnings; empty when decoded
  bool Ok() const { return status == VideoDecodeStatus::kDecoded; }
};

class VideoDecoder {
 public:
  // Never fails: a decoder for an unknown codec id answers every frame with
  // kUnsupportedCodec.
  VideoDecoder(const VideoStreamInfo& stream, VideoPixelFormat format);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  bool Supported() const;
  const VideoStreamInfo& Stream() const;

  // Decodes the next frame of the stream.
  VideoDecodeResult Decode(std::span<const std::uint8_t> payload);
  // Forgets the frames decoded so far, so that decoding can start again at
  // a key frame. The last good picture stays until a new one is decoded.
  void Reset();

  // The last picture decoded well, in the requested pixel format, cut to
  // the stream's size where the codec pads to whole macroblocks; null
  // before the first. Converted on first request after each decode, so
  // frames skipped over while seeking cost no colour conversion. A picture
  // still held by someone else when the next one is converted is left as
  // it is: the decoder converts into a new one (so a holder may draw from
  // its pixels without copying them).
  std::shared_ptr<const VideoPicture> Picture();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
