/*
 * Recognises a picture's format by reading fixed-size heads from position 0. Each test reads
 * afresh through ReadHead, which repositions the stream first, so the tests do not disturb each
 * other. Their order in Detect decides the result when several would match. DetectImageFormat puts
 * the stream back at 0 whatever the outcome.
 */
#include "pdf/images/codecs/image_format.h"

#include <array>
#include <cstring>

namespace pdf {
namespace {

// Reads exactly `count` bytes from position 0; false when the stream is
// shorter (or cannot be positioned).
template <std::size_t N>
bool ReadHead(TStream& stream, std::array<std::uint8_t, N>& bytes, std::size_t count = N) {
  if (!stream.SetPosition(0)) return false;
  std::size_t done = 0;
  // Read may return fewer bytes than asked, so the loop keeps going; a read of zero means the
  // stream ended before count bytes.
  while (done < count) {
    const std::size_t got = stream.Read(bytes.data() + done, count - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsPlaceableMetafile(TStream& stream) {
  std::array<std::uint8_t, 22> head{};
  if (!ReadHead(stream, head)) return false;
  if (Le32(head.data()) != kPlaceableMetafileKey) return false;
  std::uint16_t sum = 0;
  // The checksum is the XOR of the first ten 16-bit words, compared with the word at offset 20.
  for (std::size_t offset = 0; offset < 20; offset += 2) sum ^= Le16(head.data() + offset);
  return sum == Le16(head.data() + 20);
}

bool IsEnhancedMetafile(TStream& stream) {
  std::array<std::uint8_t, 100> head{};
  if (!ReadHead(stream, head)) return false;
  // The first record's type must be 1; a stream under 100 bytes never matches.
  return Le32(head.data()) == 1 && Le32(head.data() + 40) == kEmfSignature;
}

bool IsBitmapFile(TStream& stream) {
  std::array<std::uint8_t, 14> head{};
  if (!ReadHead(stream, head)) return false;
  // Besides the BM mark, the two 16-bit fields at offsets 6 and 8 must both be zero.
  return head[0] == 'B' && head[1] == 'M' && Le16(head.data() + 6) == 0 && Le16(head.data() + 8) == 0;
}

bool StartsWith(TStream& stream, const char* prefix, std::size_t length) {
  // `length` must not exceed 8, the size of this buffer.
  std::array<std::uint8_t, 8> head{};
  if (!ReadHead(stream, head, length)) return false;
  return std::memcmp(head.data(), prefix, length) == 0;
}

TImageFormat Detect(TStream& stream) {
  if (IsPlaceableMetafile(stream)) return ifWMF;
  if (IsEnhancedMetafile(stream)) return ifEMF;
  if (IsBitmapFile(stream)) return ifBMP;
  if (StartsWith(stream, "\xFF\xD8", 2)) return ifJPEG;
  if (StartsWith(stream, "MM", 2) || StartsWith(stream, "II", 2)) return ifTIFF;
  if (StartsWith(stream, "\x89PNG\r\n\x1A\n", 8)) return ifPNG;
  if (StartsWith(stream, "GIF87a", 6) || StartsWith(stream, "GIF89a", 6)) return ifGIF;
  return ifUnknown;
}

}  // namespace

TImageFormat DetectImageFormat(TStream& stream) {
  const TImageFormat format = Detect(stream);
  // Every test moves the stream, so it is reset even when nothing matched.
  stream.SetPosition(0);
  return format;
}

}  // namespace pdf
