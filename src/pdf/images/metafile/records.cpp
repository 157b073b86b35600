#include "pdf/images/metafile/records.h"

#include <algorithm>
#include <cstdlib>

#include "pdf/images/codecs/bmp_reader.h"

namespace pdf {

// Characters of 8-bit text in the Windows Western code page: Latin-1,
// with printable characters in 0x80 to 0x9F.
char32_t FromCodePage1252(std::uint8_t byte) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

std::u32string FromBytes(std::string_view bytes) {
  std::u32string text;
  for (char c : bytes) text.push_back(FromCodePage1252(static_cast<std::uint8_t>(c)));
  return text;
}

// UTF-16 code units to characters; a lone surrogate stays as it is.
std::u32string FromUtf16(const std::u16string& units) {
  std::u32string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      text.push_back(unit);
    }
  }
  return text;
}

// A device-independent bitmap (information header and colour table, then
// the bits) as the bitmap file our BMP reader takes. False when it cannot
// be read; the record then draws nothing.
bool DecodeDib(std::string_view info, std::string_view bits, TDIBitmap& bitmap) {
  if (info.size() < 12) return false;
  std::string file = "BM";
  const auto put32 = [&file](std::size_t value) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put32(14 + info.size() + bits.size());
  put32(0);
  put32(14 + info.size());
  file.append(info);
  file.append(bits);
  return ReadBmp(file, bitmap);
}

// The size of a packed DIB's information header with its masks and colour
// table; 0 when the header is not one we know or the DIB is too short.
std::size_t PackedDibInfoSize(std::string_view dib) {
  const TFields f(dib);
  const std::uint32_t header = f.U32(0);
  std::uint64_t size = 0;
  if (header == 12) {
    const std::uint16_t bits = f.U16(10);
    size = 12 + (bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0);
  } else if (header >= 40 && header <= 124) {
    const std::uint16_t bits = f.U16(14);
    const std::uint32_t compression = f.U32(16), used = f.U32(32);
    const std::uint64_t colours = used != 0 ? used : bits <= 8 ? std::uint64_t{1} << bits : 0;
    const std::uint64_t masks = header == 40 && compression == 3 ? 12 : header == 40 && compression == 6 ? 16 : 0;
    size = header + masks + colours * 4;
  }
  return size != 0 && size <= dib.size() ? static_cast<std::size_t>(size) : 0;
}

namespace {

// The height a DIB's header gives: positive for rows stored bottom-up.
std::int32_t DibHeight(std::string_view info) {
  const TFields f(info);
  return f.U32(0) == 12 ? f.U16(6) : f.S32(8);
}

}  // namespace

std::int64_t DibPixels(std::string_view info) {
  const TFields f(info);
  if (f.U32(0) == 12) return std::int64_t{f.U16(4)} * f.U16(6);
  if (f.U32(0) < 40 || info.size() < 12) return 0;
  return std::llabs(std::int64_t{f.S32(4)} * f.S32(8));
}

TMetaColour AverageColour(TDIBitmap bitmap) {
  bitmap.ConvertTo24();
  std::uint64_t sums[3] = {0, 0, 0};
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.Row(y);
    for (std::int32_t x = 0; x < bitmap.Width() * 3; ++x) sums[x % 3] += row[x];
  }
  const std::uint64_t count = std::max<std::uint64_t>(std::uint64_t(bitmap.Width()) * bitmap.Height(), 1);
  const auto mean = [&](int channel) { return static_cast<std::uint8_t>((sums[channel] + count / 2) / count); };
  return {mean(2), mean(1), mean(0)};
}

// Source rows counted from the bottom of a bottom-up DIB, as the
// stretching records count them, turned into rows from the top.
std::int64_t SourceTop(std::string_view info, std::int64_t y, std::int64_t height) {
  const std::int32_t rows = DibHeight(info);
  return rows > 0 ? rows - y - height : y;
}

}  // namespace pdf
