#include "pdf/images/codecs/jpeg_header.h"

#include <optional>

namespace pdf {
namespace {

std::optional<std::uint8_t> ReadByte(TStream& stream) {
  std::uint8_t byte = 0;
  if (stream.Read(&byte, 1) != 1) return std::nullopt;
  return byte;
}

std::optional<std::uint16_t> ReadBigEndian16(TStream& stream) {
  const auto high = ReadByte(stream);
  if (!high) return std::nullopt;
  const auto low = ReadByte(stream);
  if (!low) return std::nullopt;
  return static_cast<std::uint16_t>((*high << 8) | *low);
}

bool IsStartOfFrame(std::uint8_t code) { return code >= 0xC0 && code <= 0xC3; }

// TEM and RST0..RST7 carry no length.
bool StandsAlone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

void ReadFrameHeader(TStream& stream, TJpegHeaderInfo& info) {
  // Segment length (2) and sample precision (1) come first.
  if (stream.Seek(3, SeekOrigin::Current) < 0) return;
  const auto height = ReadBigEndian16(stream);
  if (!height) return;
  info.Height = *height;
  const auto width = ReadBigEndian16(stream);
  if (!width) return;
  info.Width = *width;
  const auto components = ReadByte(stream);
  if (components) info.Components = *components;
}

}  // namespace

void ScanJpegHeader(TStream& stream, TJpegHeaderInfo& info) {
  info = TJpegHeaderInfo{};
  if (!stream.SetPosition(0)) return;
  const auto soi = ReadBigEndian16(stream);
  if (!soi || *soi != 0xFFD8) return;
  auto next = ReadByte(stream);
  if (!next || *next != 0xFF) return;
  // Every step reads at least one byte or moves forward, so the walk ends
  // at the latest at the end of the stream.
  for (;;) {
    const auto code = ReadByte(stream);
    if (!code) return;
    if (*code == 0xFF || StandsAlone(*code)) continue;
    if (IsStartOfFrame(*code)) {
      ReadFrameHeader(stream, info);
      return;
    }
    const auto length = ReadBigEndian16(stream);
    if (!length) return;
    const std::uint16_t skip = static_cast<std::uint16_t>(*length - 2);
    if (stream.Seek(skip, SeekOrigin::Current) < 0) return;
    next = ReadByte(stream);
    if (!next || *next != 0xFF) return;
  }
}

}  // namespace pdf
