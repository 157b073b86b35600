#pragma once

// Recognising a picture's format by its leading bytes.

#include <cstdint>

#include "pdf/base/byte_stream.h"

namespace pdf {

// Format codes; the values are part of the library's interface.
enum TImageFormat : std::int32_t {
  ifUnknown = 0,
  ifJPEG = 1,
  ifBMP = 2,
  ifTIFF = 3,
  ifPNG = 4,
  ifWMF = 5,
  ifEMF = 6,
  ifGIF = 7,
};

// Leading numbers of the metafile formats: a placeable WMF starts with this
// little-endian key; an EMF's header record holds this signature (the
// bytes " EMF") at offset 40.
inline constexpr std::uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;
inline constexpr std::uint32_t kEmfSignature = 0x464D4520;

// The format of the picture that starts at position 0 of the stream. Tests
// run in a fixed order (placeable WMF, EMF, BMP, JPEG, TIFF, PNG, GIF) and
// the first match decides; a stream shorter than a test needs does not
// match it. The stream is left at position 0.
TImageFormat DetectImageFormat(TStream& stream);

}  // namespace pdf
