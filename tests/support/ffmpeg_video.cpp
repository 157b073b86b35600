/*
 * Runs the ffmpeg program to encode a test pattern into an FLV file, walks the FLV tag sequence to
 * pull out each video tag's codec id, key-frame flag and payload, and optionally has ffmpeg decode
 * the same file to raw RGBA split into one buffer per frame. Both ffmpeg steps work in a temporary
 * directory and throw on failure. RgbaPsnr then compares decoded pictures.
 */
#include "tests/support/ffmpeg_video.h"

#include <cmath>
#include <stdexcept>

#include "tests/support/process.h"

namespace testsupport {
namespace {

// Reads `bytes` bytes most significant first; at() throws std::out_of_range when the field runs
// past the data.
std::uint32_t BigEndian(const Bytes& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | data.at(at + i);
  return value;
}

void RunFfmpeg(const std::vector<std::string>& args) {
  // Errors only, and -y lets ffmpeg overwrite the output file without asking.
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const ProcessResult result = RunProcess("ffmpeg", all);
  // A nonzero exit throws with ffmpeg's standard error text.
  if (result.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + result.err);
}

}  // namespace

std::vector<FlvVideoFrame> ReadFlvVideoFrames(const Bytes& flv) {
  if (flv.size() < 13 || flv[0] != 'F' || flv[1] != 'L' || flv[2] != 'V')
    throw std::runtime_error("not an FLV file");
  std::vector<FlvVideoFrame> frames;
  // The header's own length is read from offset 5, then the 4-byte previous-tag size is skipped; a
  // 9-byte header puts the first tag at 13.
  std::size_t at = BigEndian(flv, 5, 4) + 4;  // header, then the first previous-tag size
  // Each tag has an 11-byte header: type, a 3-byte body size, then fields this reader does not
  // use.
  while (at + 11 <= flv.size()) {
    const int type = flv[at];
    const std::size_t size = BigEndian(flv, at + 1, 3);
    const std::size_t body = at + 11;
    if (body + size > flv.size()) throw std::runtime_error("FLV tag runs past the file");
    // Type 9 tags are video; size > 1 requires a payload after the one-byte video header.
    if (type == 9 && size > 1) {
      FlvVideoFrame frame;
      // The high nibble is the frame type, 1 meaning key frame; the low nibble is the codec id.
      frame.keyFrame = (flv[body] >> 4) == 1;
      frame.codecId = flv[body] & 0x0F;
      // VP6 in FLV carries a size adjustment byte that movies do not.
      const std::size_t skip = frame.codecId == 4 || frame.codecId == 5 ? 2 : 1;
      frame.payload.assign(flv.begin() + body + skip, flv.begin() + body + size);
      frames.push_back(std::move(frame));
    }
    // Skips the body and the 4-byte previous-tag size that follows every tag.
    at = body + size + 4;
  }
  return frames;
}

EncodedVideo EncodeTestVideo(const std::string& encoder, int width, int height, int frameCount, int keyInterval,
                             bool decode) {
  TempDir dir;
  const std::string flv = dir.File("video.flv"), rgba = dir.File("video.rgba");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Frames come at rate 15 from ffmpeg's testsrc2 source, with -g setting the key-frame interval.
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=15", "-frames:v", std::to_string(frameCount),
             "-c:v", encoder, "-g", std::to_string(keyInterval), flv});
  EncodedVideo video;
  video.width = width;
  video.height = height;
  video.frames = ReadFlvVideoFrames(ReadFile(flv));
  if (!decode) return video;

  RunFfmpeg({"-i", flv, "-f", "rawvideo", "-pix_fmt", "rgba", rgba});
  const Bytes pixels = ReadFile(rgba);
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  // Only whole frames are taken; a trailing partial frame is dropped.
  for (std::size_t at = 0; at + frameBytes <= pixels.size(); at += frameBytes)
    video.decodedRgba.emplace_back(pixels.begin() + at, pixels.begin() + at + frameBytes);
  // Decoded frames must pair one-to-one with the FLV video tags.
  if (video.decodedRgba.size() != video.frames.size())
    throw std::runtime_error("ffmpeg decoded " + std::to_string(video.decodedRgba.size()) + " of " +
                             std::to_string(video.frames.size()) + " frames");
  return video;
}

double RgbaPsnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixelCount) {
  double squares = 0;
  for (std::size_t i = 0; i < pixelCount; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(a[i * 4 + c]) - b[i * 4 + c];
      squares += d * d;
    }
  // Identical pictures would divide by a zero error, so they report 99.
  if (squares == 0) return 99;
  const double mse = squares / (static_cast<double>(pixelCount) * 3);
  // With a mean squared error of 1 this gives 10 × log10(65025) ≈ 48.1.
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testsupport
