#pragma once

// TPNGReader: reads a PNG file's chunks and prepares its image data for the
// PDF image XObjects that PNG import builds.
//
// Where PDF can decode the PNG's own zlib data (non-interlaced grey, RGB and
// palette pictures, through FlateDecode with PNG predictors), the IDAT data
// is passed through unchanged. Otherwise the rows are inflated, unfiltered
// and de-interlaced, colour and alpha are separated, and both planes are
// deflated again.
//
// Nothing here throws or prints: a picture that cannot be used leaves
// ColourSamples empty.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/base/byte_stream.h"

namespace pdf {

// Pictures wider or taller than this are refused: no PDF reader handles
// more, and the decoded planes of a hostile header must stay bounded.
inline constexpr std::uint32_t kMaxPngDimension = 30000;
// Decoding is refused when the inflated rows of the picture (every row of
// every pass with its filter byte) would exceed this many bytes.
inline constexpr std::size_t kMaxPngInflatedBytes = std::size_t{1} << 28;

// PNG modes, the import option of a PNG picture: below the first counts as
// it, above the last fails the import.
inline constexpr std::int32_t kMinPngMode = 0;
inline constexpr std::int32_t kMaxPngMode = 7;

class TPNGReader {
 public:
  TPNGReader() = default;

  // Reads the chunks from the stream's current position and, when the
  // header allows, runs DecodePng.
  void ReadPng(TStream& stream);
  // Fills ColourSamples, AlphaSamples and the depths from CompressedData.
  void DecodePng();
  // The base and palette of an /Indexed colour space:
  // "/DeviceRGB <entries - 1><hexadecimal palette bytes>".
  std::string PaletteText() const;

  std::uint32_t PngWidth = 0;
  std::uint32_t PngHeight = 0;
  std::uint32_t PngBitDepth = 0;
  std::uint32_t ColourDepth = 0;
  std::uint32_t AlphaDepth = 0;
  std::uint8_t PngColourType = 0;
  std::uint8_t PngCompression = 0;
  std::uint8_t PngFilter = 0;
  std::uint8_t PngInterlace = 0;
  std::int32_t PaletteEntries = 0;
  std::string PaletteBytes;
  // tRNS content, padded with opaque entries to at least 256 bytes.
  std::string AlphaTable;
  // All IDAT data, concatenated in file order.
  std::string CompressedData;
  // zlib data of the colour XObject's samples.
  std::string ColourSamples;
  // zlib data of the soft mask's samples, or empty.
  std::string AlphaSamples;
  // ColourSamples is CompressedData itself, still PNG-filtered.
  bool PassThrough = false;
  bool ReduceColourTo8 = false;
  bool ReduceAlphaTo8 = false;
  // zlib-compressed ICC profile from iCCP.
  std::string IccProfileData;
  // The chunk walk reached IEND: the file was not cut short.
  bool EndChunkSeen = false;
};

}  // namespace pdf
