/*
 * Decodes a bitmap file into a TDIBitmap in stages. ReadBmp reads the header, rejects sizes,
 * compressions and bit counts it cannot handle, reads any masks, and checks that the rows are
 * present before allocating. It then fills the palette and the pixels. Plain rows go through
 * ReadUncompressed, and RLE8 and RLE4 data through ReadRunLength. Both place each file row through
 * TargetRow, so files stored bottom-up or top-down come out upright. TLayout carries the header,
 * absolute size, row order and channel masks between the steps.
 */
#include "pdf/images/codecs/bmp_reader.h"

#include <array>
#include <bit>
#include <cstdlib>

namespace pdf {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3, kBiAlphaBitFields = 6;

std::uint32_t U16(std::string_view d, std::size_t at) {
  // Little-endian reads with no bounds check of their own; callers first check that the file holds
  // the bytes.
  return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8;
}
std::uint32_t U32(std::string_view d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }

// One channel described by a bit mask, scaled to 8 bits.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;
  // 0x7C00 gives shift 10 and maximum 31; 0x03E0 gives shift 5 and maximum 31.
  explicit TChannel(std::uint32_t mask = 0) : Mask(mask) {
    if (mask == 0) return;
    Shift = std::countr_zero(mask);
    Max = mask >> Shift;
  }
  std::uint8_t Take(std::uint32_t pixel) const {
    if (Max == 0) return 0;
    // With maximum 31, a field of 31 gives 255 and a field of 16 gives 16 × 255 / 31 = 131. A
    // channel without a mask reads as 0.
    return static_cast<std::uint8_t>(((pixel & Mask) >> Shift) * 255 / Max);
  }
};

struct TLayout {
  TBmpInfoHeader Header;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool TopDown = false;
  std::array<TChannel, 4> Channels;  // red, green, blue, alpha
  bool HasMasks = false;
};

bool ReadMasks(std::string_view file, TLayout& layout) {
  const TBmpInfoHeader& h = layout.Header;
  if (h.Compression != kBiBitFields && h.Compression != kBiAlphaBitFields) return true;
  if (h.BitCount != 16 && h.BitCount != 32) return false;
  // Version 2 headers and later carry the masks; a 40-byte header is
  // followed by them.
  const std::size_t at = kFileHeaderSize + 40;
  // Alpha bit fields, or a header of 56 bytes or more, carry a fourth mask; otherwise three are
  // read.
  const int count = h.Compression == kBiAlphaBitFields || h.HeaderSize >= 56 ? 4 : 3;
  if (file.size() < at + count * 4) return false;
  for (int i = 0; i < count; ++i) layout.Channels[i] = TChannel(U32(file, at + i * 4));
  layout.HasMasks = true;
  return true;
}

bool ReadPalette(std::string_view file, const TLayout& layout, TDIBitmap& bitmap) {
  const TBmpInfoHeader& h = layout.Header;
  if (h.BitCount > 8) return true;
  const std::size_t maxEntries = std::size_t{1} << h.BitCount;
  // ColoursUsed of 0 means the full 2^bits table, and larger counts are capped there: an 8-bit
  // file claiming 300 colours reads 256.
  std::size_t entries = h.ColoursUsed == 0 ? maxEntries : h.ColoursUsed;
  if (entries > maxEntries) entries = maxEntries;
  // The 12-byte core header stores entries as three bytes, and the others use four. Each entry is
  // stored blue, green, red.
  const std::size_t entrySize = h.HeaderSize == kCoreHeaderSize ? 3 : 4;
  std::size_t at = kFileHeaderSize + h.HeaderSize;
  if (h.HeaderSize == 40 && layout.HasMasks) at += 12;
  if (file.size() < at + entries * entrySize) return false;
  bitmap.Palette().resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t e = at + i * entrySize;
    bitmap.Palette()[i] = {static_cast<std::uint8_t>(file[e + 2]), static_cast<std::uint8_t>(file[e + 1]),
                           static_cast<std::uint8_t>(file[e])};
  }
  return true;
}

std::int32_t TargetRow(const TLayout& layout, std::int32_t fileRow) {
  return layout.TopDown ? fileRow : layout.Height - 1 - fileRow;
}

bool ReadUncompressed(std::string_view pixels, const TLayout& layout, TDIBitmap& bitmap) {
  const int bits = layout.Header.BitCount;
  // File rows are padded to a multiple of four bytes: width 5 at 24 bits is 15 bytes, stored in
  // 16.
  const std::size_t stride = (TDIBitmap::RowBytesFor(layout.Width, bits) + 3) / 4 * 4;
  if (pixels.size() / stride < static_cast<std::size_t>(layout.Height)) return false;
  std::array<TChannel, 4> channels = layout.Channels;
  // 16-bit files without masks take five bits each for red, green and blue.
  if (!layout.HasMasks && bits == 16) channels = {TChannel(0x7C00), TChannel(0x03E0), TChannel(0x001F), TChannel()};
  for (std::int32_t fileRow = 0; fileRow < layout.Height; ++fileRow) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(pixels.data()) + fileRow * stride;
    std::uint8_t* out = bitmap.Row(TargetRow(layout, fileRow));
    for (std::int32_t x = 0; x < layout.Width; ++x) {
      switch (bits) {
        case 1:
          // A 1-bit row is copied one whole byte per eight pixels, keeping the file's bit order.
          if (x % 8 == 0) out[x / 8] = in[x / 8];
          break;
        // Each 4-bit pixel becomes one index byte, high nibble first.
        case 4: out[x] = (in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F; break;
        case 8: out[x] = in[x]; break;
        case 16: {
          const std::uint32_t p = in[x * 2] | in[x * 2 + 1] << 8;
          out[x * 3] = channels[2].Take(p);
          out[x * 3 + 1] = channels[1].Take(p);
          out[x * 3 + 2] = channels[0].Take(p);
          break;
        }
        case 24:
          out[x * 3] = in[x * 3];
          out[x * 3 + 1] = in[x * 3 + 1];
          out[x * 3 + 2] = in[x * 3 + 2];
          break;
        case 32:
          if (layout.HasMasks) {
            const std::uint32_t p = in[x * 4] | in[x * 4 + 1] << 8 | in[x * 4 + 2] << 16 |
                                    static_cast<std::uint32_t>(in[x * 4 + 3]) << 24;
            out[x * 4] = channels[2].Take(p);
            out[x * 4 + 1] = channels[1].Take(p);
            out[x * 4 + 2] = channels[0].Take(p);
            out[x * 4 + 3] = channels[3].Take(p);
          } else {
            for (int i = 0; i < 4; ++i) out[x * 4 + i] = in[x * 4 + i];
          }
          break;
      }
    }
  }
  return true;
}

// RLE8 and RLE4 runs into an 8-bit bitmap; pixels no run reaches stay 0.
// `endedEarly` tells that the data ran out before the last row.
bool ReadRunLength(std::string_view data, const TLayout& layout, TDIBitmap& bitmap, bool& endedEarly) {
  const bool four = layout.Header.Compression == kBiRle4;
  std::int64_t x = 0, fileRow = 0;
  std::size_t at = 0;
  // Pixels past the right edge or below the last row are dropped but still advance x. An
  // overflowing run therefore never wraps onto the next row.
  auto put = [&](std::uint8_t index) {
    if (x < layout.Width && fileRow < layout.Height) bitmap.Row(TargetRow(layout, static_cast<std::int32_t>(fileRow)))[x] = index;
    ++x;
  };
  while (at + 2 <= data.size() && fileRow < layout.Height) {
    const std::uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // In RLE4 an encoded run alternates the value's high and low nibble: count 5 with value 0x12
      // writes 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    // A zero count is an escape. Value 0 ends the row, 1 ends the bitmap, and 2 moves by the next
    // two bytes. Any larger value starts an absolute run of that many pixels.
    if (value == 0) {
      x = 0;
      ++fileRow;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (at + 2 > data.size()) break;
      x += static_cast<std::uint8_t>(data[at]);
      fileRow += static_cast<std::uint8_t>(data[at + 1]);
      at += 2;
    } else {
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > data.size()) break;
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = data[at + (four ? i / 2 : i)];
        put(four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
      }
      // An RLE4 absolute run of 5 pixels takes 3 bytes, rounded up to 4.
      at += (bytes + 1) / 2 * 2;  // absolute runs end on a 16-bit boundary
    }
  }
  // Data that ends without an end-of-bitmap code, or inside a code, still
  // shows what it drew.
  endedEarly = fileRow < layout.Height;
  return true;
}

}  // namespace

bool ReadBmpInfoHeader(std::string_view file, TBmpInfoHeader& header) {
  // The file must hold the 14-byte file header and the header size field.
  if (file.size() < kFileHeaderSize + 4) return false;
  header = {};
  header.HeaderSize = U32(file, kFileHeaderSize);
  if (header.HeaderSize == kCoreHeaderSize) {
    if (file.size() < kFileHeaderSize + kCoreHeaderSize) return false;
    header.Width = static_cast<std::int32_t>(U16(file, 18));
    header.Height = static_cast<std::int32_t>(U16(file, 20));
    header.BitCount = static_cast<std::uint16_t>(U16(file, 24));
    return true;
  }
  if (header.HeaderSize < 40 || file.size() < kFileHeaderSize + 40) return false;
  header.Width = static_cast<std::int32_t>(U32(file, 18));
  header.Height = static_cast<std::int32_t>(U32(file, 22));
  header.BitCount = static_cast<std::uint16_t>(U16(file, 28));
  header.Compression = U32(file, 30);
  header.ColoursUsed = U32(file, 46);
  return true;
}

bool ReadBmp(std::string_view file, TDIBitmap& bitmap, TBmpProblem* problem) {
  TBmpProblem ignored = TBmpProblem::None;
  TBmpProblem& found = problem != nullptr ? *problem : ignored;
  found = TBmpProblem::None;
  TLayout layout;
  if (!ReadBmpInfoHeader(file, layout.Header)) return false;
  const TBmpInfoHeader& h = layout.Header;
  const std::int64_t height = std::llabs(static_cast<std::int64_t>(h.Height));
  if (!TDIBitmap::SizeAllowed(h.Width, height)) {
    // TooLarge is set only when both sides are positive, so a zero width is a plain failure.
    if (h.Width > 0 && height > 0) found = TBmpProblem::TooLarge;
    return false;
  }
  layout.Width = h.Width;
  layout.Height = static_cast<std::int32_t>(height);
  // A negative height marks top-down rows. Taking llabs of the 64-bit value keeps the most
  // negative 32-bit height from overflowing.
  layout.TopDown = h.Height < 0;

  switch (h.Compression) {
    case kBiRgb: break;
    case kBiRle8: if (h.BitCount != 8) return false; break;
    case kBiRle4: if (h.BitCount != 4) return false; break;
    case kBiBitFields:
    case kBiAlphaBitFields: break;
    default: return false;
  }
  // 4-bit files become 8-bit indices and 16-bit files become 24-bit colour, matching what
  // ReadUncompressed writes.
  int outBits = 0;
  switch (h.BitCount) {
    case 1: outBits = 1; break;
    case 4:
    case 8: outBits = 8; break;
    case 16:
    case 24: outBits = 24; break;
    case 32: outBits = 32; break;
    default: return false;
  }
  if (!ReadMasks(file, layout)) return false;
  // The bits must be there before the pixels are allocated.
  const std::size_t offset = U32(file, 10);
  if (offset >= file.size()) return false;
  const std::string_view pixels = file.substr(offset);
  const bool runLength = h.Compression == kBiRle8 || h.Compression == kBiRle4;
  if (!runLength) {
    const std::size_t stride = (TDIBitmap::RowBytesFor(layout.Width, h.BitCount) + 3) / 4 * 4;
    // Run-length data has no fixed stride, so it is not checked here. Short runs show up later as
    // RunsEndEarly.
    if (pixels.size() / stride < static_cast<std::size_t>(layout.Height)) {
      found = TBmpProblem::RowsMissing;
      return false;
    }
  }
  if (!bitmap.Reset(layout.Width, layout.Height, outBits)) return false;
  if (!ReadPalette(file, layout, bitmap)) return false;
  if (!runLength) return ReadUncompressed(pixels, layout, bitmap);
  bool endedEarly = false;
  if (!ReadRunLength(pixels, layout, bitmap, endedEarly)) return false;
  if (endedEarly) found = TBmpProblem::RunsEndEarly;
  return true;
}

}  // namespace pdf
