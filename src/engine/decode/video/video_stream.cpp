#include "engine/decode/video/video_stream.h"

#include <cstddef>

namespace engine {
namespace {

// Bit fields of a frame payload, most significant bit first. Codec headers
// are big-endian bit strings, unlike the SWF records the parse layer reads.
class PayloadBits {
 public:
  explicit PayloadBits(std::span<const std::uint8_t> data) : data_(data) {}

  bool Has(std::size_t bits) const { return position_ + bits <= data_.size() * 8; }
  // Callers check Has() first.
  std::uint32_t Read(int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++position_)
      value = (value << 1) | ((data_[position_ / 8] >> (7 - position_ % 8)) & 1u);
    return value;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

std::uint32_t ReadU16BigEndian(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
}

struct ScreenVideoFrame {
  bool sound = false;     // the block structure fits the data
  bool keyFrame = false;  // every block there, none referring to the previous frame
};

// Screen Video 1 and 2 frames: a header with the block grid, then one
// block after another, each with a 16-bit size. The frame stands alone
// when every block is there and (version 2) none refers to the previous
// frame through a difference region or a previous-frame zlib dictionary.
ScreenVideoFrame WalkScreenVideoFrame(std::span<const std::uint8_t> payload, bool version2) {
  ScreenVideoFrame frame;
  if (payload.size() < 4) return frame;
  PayloadBits header(payload);
  const int blockWidth = (static_cast<int>(header.Read(4)) + 1) * 16;
  const int imageWidth = static_cast<int>(header.Read(12));
  const int blockHeight = (static_cast<int>(header.Read(4)) + 1) * 16;
  const int imageHeight = static_cast<int>(header.Read(12));
  if (imageWidth == 0 || imageHeight == 0) return frame;
  std::size_t at = version2 ? 5 : 4;  // version 2 has a byte of frame flags
  const long blocks = static_cast<long>((imageWidth + blockWidth - 1) / blockWidth) *
                      ((imageHeight + blockHeight - 1) / blockHeight);
  bool standsAlone = true;
  for (long i = 0; i < blocks; ++i) {
    if (at + 2 > payload.size()) return frame;
    const std::uint32_t size = ReadU16BigEndian(payload, at);
    at += 2;
    if (at + size > payload.size()) return frame;
    if (size == 0) {
      standsAlone = false;
      continue;
    }
    if (version2) {
      const std::uint8_t format = payload[at];
      const bool hasDifference = (format & 0x04) != 0;
      const bool primedByPrevious = (format & 0x01) != 0;
      if (hasDifference || primedByPrevious) standsAlone = false;
    }
    at += size;
  }
  frame.sound = true;
  frame.keyFrame = standsAlone;
  return frame;
}

std::size_t Vp6AlphaOffset(std::span<const std::uint8_t> payload) {
  return static_cast<std::size_t>(payload[0]) << 16 | static_cast<std::size_t>(payload[1]) << 8 | payload[2];
}

}  // namespace

bool IsKnownVideoCodec(int codecId) {
  return codecId >= static_cast<int>(VideoCodec::kH263) && codecId <= static_cast<int>(VideoCodec::kScreenVideo2);
}

const char* VideoCodecName(int codecId) {
  switch (codecId) {
    case static_cast<int>(VideoCodec::kH263): return "Sorenson H.263";
    case static_cast<int>(VideoCodec::kScreenVideo): return "Screen Video";
    case static_cast<int>(VideoCodec::kVp6): return "VP6";
    case static_cast<int>(VideoCodec::kVp6Alpha): return "VP6 with alpha";
    case static_cast<int>(VideoCodec::kScreenVideo2): return "Screen Video 2";
    default: return "unknown";
  }
}

bool ReadH263PictureHeader(std::span<const std::uint8_t> payload, H263PictureHeader& header) {
  PayloadBits bits(payload);
  if (!bits.Has(17 + 5 + 8 + 3)) return false;
  if (bits.Read(17) != 1) return false;  // picture start code
  const std::uint32_t version = bits.Read(5);
  if (version > 1) return false;
  bits.Read(8);  // temporal reference
  const std::uint32_t sizeCode = bits.Read(3);
  static constexpr int kFixedSizes[][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144},
                                           {128, 96}, {320, 240}, {160, 120}, {0, 0}};
  if (sizeCode <= 1) {
    const int fieldBits = sizeCode == 0 ? 8 : 16;
    if (!bits.Has(2 * fieldBits)) return false;
    header.width = static_cast<int>(bits.Read(fieldBits));
    header.height = static_cast<int>(bits.Read(fieldBits));
  } else if (sizeCode == 7) {
    return false;  // reserved
  } else {
    header.width = kFixedSizes[sizeCode][0];
    header.height = kFixedSizes[sizeCode][1];
  }
  if (!bits.Has(2 + 1 + 5)) return false;
  header.pictureType = static_cast<int>(bits.Read(2));
  header.deblocking = bits.Read(1) != 0;
  header.quantizer = static_cast<int>(bits.Read(5));
  return header.pictureType <= 2 && header.quantizer > 0 && header.width > 0 && header.height > 0;
}

bool IsVideoKeyFrame(int codecId, std::span<const std::uint8_t> payload) {
  switch (codecId) {
    case static_cast<int>(VideoCodec::kH263): {
      H263PictureHeader header;
      return ReadH263PictureHeader(payload, header) && header.pictureType == 0;
    }
    case static_cast<int>(VideoCodec::kVp6):
      // The first bit of a VP6 frame is 0 for a key frame.
      return !payload.empty() && (payload[0] & 0x80) == 0;
    case static_cast<int>(VideoCodec::kVp6Alpha):
      // After the 24-bit offset of the alpha stream.
      return payload.size() > 3 && (payload[3] & 0x80) == 0;
    case static_cast<int>(VideoCodec::kScreenVideo): return WalkScreenVideoFrame(payload, false).keyFrame;
    case static_cast<int>(VideoCodec::kScreenVideo2): return WalkScreenVideoFrame(payload, true).keyFrame;
    default: return false;
  }
}

const char* VideoFrameProblem(int codecId, std::span<const std::uint8_t> payload) {
  if (payload.empty()) return "no data";
  switch (codecId) {
    case static_cast<int>(VideoCodec::kH263): {
      H263PictureHeader header;
      return ReadH263PictureHeader(payload, header) ? nullptr : "no picture header";
    }
    case static_cast<int>(VideoCodec::kVp6Alpha):
      if (payload.size() < 3) return "no alpha offset";
      if (Vp6AlphaOffset(payload) == 0 || Vp6AlphaOffset(payload) > payload.size() - 3)
        return "alpha offset beyond the frame";
      return nullptr;
    case static_cast<int>(VideoCodec::kScreenVideo):
    case static_cast<int>(VideoCodec::kScreenVideo2):
      return WalkScreenVideoFrame(payload, codecId == static_cast<int>(VideoCodec::kScreenVideo2)).sound
                 ? nullptr
                 : "blocks run past the frame's data";
    default:
      return nullptr;
  }
}

}  // namespace engine
