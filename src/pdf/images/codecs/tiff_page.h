#pragma once

// One page of a TIFF file as the TIFF reader records it.

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

// Compression codes of a TIFF page (from the Compression tag).
inline constexpr std::int32_t kTiffUnsupported = 0;
inline constexpr std::int32_t kTiffCcittG4 = 1;
inline constexpr std::int32_t kTiffUncompressed = 2;
inline constexpr std::int32_t kTiffLzw = 3;
inline constexpr std::int32_t kTiffCcittG3 = 4;
inline constexpr std::int32_t kTiffCcittG3TwoD = 5;
inline constexpr std::int32_t kTiffPackBits = 6;
inline constexpr std::int32_t kTiffJpeg = 7;
inline constexpr std::int32_t kTiffDeflate = 8;

struct TTIFFPage {
  std::uint32_t ImageWidth = 0;
  std::uint32_t ImageLength = 0;
  std::int32_t CompressionKind = kTiffUnsupported;
  std::int32_t Photometric = 0;
  bool BlackIsZero = false;
  std::uint32_t RowsPerStrip = 0;
  std::uint32_t BitsPerSample = 0;
  std::uint32_t SamplesPerPixel = 1;
  std::uint32_t ExtraSamples = 0;
  std::uint32_t Predictor = 1;
  std::uint32_t FillOrder = 0;
  std::uint32_t TileWidth = 0;
  std::uint32_t TileLength = 0;
  bool Tiled = false;
  std::vector<std::string> StripData;
  bool FillBits = false;
  std::vector<std::uint16_t> ColorMap;
  bool PlanarSeparate = false;
  // The file is "II": samples wider than a byte are stored low byte first.
  bool LittleEndian = false;
};

}  // namespace pdf
