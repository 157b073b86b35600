#pragma once

// What the WMF and EMF readers share: reading a record's little-endian
// fields, decoding its 8-bit and UTF-16 text, and decoding the
// device-independent bitmaps the bitmap records carry.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/metafile/model.h"

namespace pdf {

// Little-endian fields of one record's bytes. Reads beyond the bytes give
// 0; the record handlers check their lengths first with Has.
class TFields {
 public:
  explicit TFields(std::string_view bytes) : FBytes(bytes) {}
  std::size_t Size() const { return FBytes.size(); }
  bool Has(std::size_t count) const { return count <= FBytes.size(); }
  std::uint8_t U8(std::size_t at) const { return at < FBytes.size() ? static_cast<std::uint8_t>(FBytes[at]) : 0; }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(U8(at) | (U8(at + 1) << 8)); }
  std::int16_t S16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) const { return U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16); }
  std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  float F32(std::size_t at) const {
    const std::uint32_t bits = U32(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A colour reference: red, green and blue in the low three bytes.
  TMetaColour Colour(std::size_t at) const { return {U8(at), U8(at + 1), U8(at + 2)}; }

 private:
  std::string_view FBytes;
};

// Characters of 8-bit text in the Windows Western code page: Latin-1,
// with printable characters in 0x80 to 0x9F.
char32_t FromCodePage1252(std::uint8_t byte);
std::u32string FromBytes(std::string_view bytes);
// UTF-16 code units to characters; a lone surrogate stays as it is.
std::u32string FromUtf16(const std::u16string& units);

// The character set of symbol fonts, whose glyphs our fonts lack.
inline constexpr std::uint8_t kSymbolCharset = 2;

// A face name: up to 32 characters, ending at the first zero.
template <typename Read>
std::u16string FaceName(Read read) {
  std::u16string name;
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t c = read(i);
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

// A device-independent bitmap (information header and colour table, then
// the bits) as the bitmap file our BMP reader takes. False when it cannot
// be read; the record then draws nothing.
bool DecodeDib(std::string_view info, std::string_view bits, TDIBitmap& bitmap);
// The size of a packed DIB's information header with its masks and colour
// table; 0 when the header is not one we know or the DIB is too short.
std::size_t PackedDibInfoSize(std::string_view dib);
// The pixels a DIB's header says it holds (0 for a header we do not know).
std::int64_t DibPixels(std::string_view info);
// The average colour of a bitmap: what a pattern brush of it paints.
TMetaColour AverageColour(TDIBitmap bitmap);
// Source rows counted from the bottom of a bottom-up DIB, as the
// stretching records count them, turned into rows from the top.
std::int64_t SourceTop(std::string_view info, std::int64_t y, std::int64_t height);

// The picture has a frame to show: both sizes above zero.
inline bool PictureHasSize(const TMetafilePicture& picture) {
  return picture.Width > 0 && picture.Height > 0 && picture.FrameWidthHmm > 0 && picture.FrameHeightHmm > 0;
}

}  // namespace pdf
