/*
 * Reads a PNG's chunks into TPNGReader's fields and turns its image data into zlib-compressed
 * sample planes. ReadPng walks the chunks from IHDR until IEND, a short read or an impossible
 * length. It keeps the header, palette, transparency, profile and the joined IDAT data, then calls
 * DecodePng when the header passes basic limits. DecodePng either passes the IDAT data through as
 * the colour samples or runs DecodeRows. DecodeRows inflates the bytes the picture needs,
 * unfilters each row and scatters interlaced passes into one full picture. Colour and alpha are
 * then split, reduced to 8 bits if asked, and deflated again.
 */
#include "pdf/images/codecs/png_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pdf/base/filters.h"

namespace pdf {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Chunk data is read in steps of this size, so that a hostile chunk length
// costs only the bytes the file really holds.
constexpr std::size_t kReadStep = 64 * 1024;

std::string ReadUpTo(TStream& stream, std::uint32_t count) {
  std::string out;
  char buffer[kReadStep];
  // A short read ends the loop, so the result can be shorter than count; callers compare sizes to
  // detect a cut-off chunk. With count 200000 and 100 bytes left, the first read asks for 65536,
  // gets 100, and the loop stops.
  while (out.size() < count) {
    const std::size_t want = std::min<std::size_t>(sizeof buffer, count - out.size());
    const std::size_t got = stream.Read(buffer, want);
    out.append(buffer, got);
    if (got < want) break;
  }
  return out;
}

void DiscardUpTo(TStream& stream, std::uint32_t count) {
  char buffer[kReadStep];
  std::size_t left = count;
  while (left > 0) {
    const std::size_t want = std::min<std::size_t>(sizeof buffer, left);
    const std::size_t got = stream.Read(buffer, want);
    // A short read ends the skip silently; the CRC read that follows in ReadPng then fails and
    // ends the walk.
    if (got < want) return;
    left -= got;
  }
}

bool ReadBigEndian32(TStream& stream, std::uint32_t& value) {
  unsigned char bytes[4];
  if (stream.Read(bytes, 4) != 4) return false;
  value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
          bytes[3];
  return true;
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// iCCP: profile name, a zero byte, compression method 0, zlib data.
std::string IccProfileFrom(const std::string& chunk) {
  // The profile name ends at the first zero byte; without one no profile is kept.
  const std::size_t zero = chunk.find('\0');
  if (zero == std::string::npos) return {};
  // A name longer than the 79 bytes PNG allows: not a profile layout we can
  // take apart, so the bytes are kept whole.
  if (zero >= 80) return chunk;
  const std::string_view rest = std::string_view(chunk).substr(zero);
  // rest starts at that zero byte, so rest[1] is the compression method. Only method 0 is taken,
  // and the zlib data after it is returned unchanged.
  if (rest.size() < 2 || rest[0] != '\0' || rest[1] != '\0') return {};
  return std::string(rest.substr(2));
}

struct PixelLayout {
  std::uint32_t samples = 0;  // per pixel in the PNG data
  std::uint32_t colour = 0;
  std::uint32_t alpha = 0;
};

// Samples per pixel for each colour type, split into colour and alpha. Grey with alpha (type 4)
// gives 2 samples, 1 colour and 1 alpha. Unknown types give zeros; DepthAllowed refuses them
// before use.
PixelLayout LayoutOf(std::uint8_t colourType) {
  switch (colourType) {
    case 0: return {1, 1, 0};
    case 2: return {3, 3, 0};
    case 3: return {1, 1, 0};
    case 4: return {2, 1, 1};
    case 6: return {4, 3, 1};
    default: return {};
  }
}

// The colour type and bit depth combinations PNG defines. Others are not
// decoded: their rows have no layout we could trust.
bool DepthAllowed(std::uint8_t colourType, std::uint32_t depth) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

struct Pass {
  std::uint32_t startRow, startColumn, rowStep, columnStep;
};

// Adam7's seven passes, each given as start row, start column, row step and column step.
constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
}};
constexpr Pass kWholePicture = {0, 0, 1, 1};

std::uint64_t PassExtent(std::uint32_t start, std::uint32_t size, std::uint32_t step) {
  // Rows or columns a pass covers. With size 10, start 4 and step 8 it is (10 - 4 + 7) / 8 = 1,
  // column 4 only. A start at or past the edge gives 0, so that pass has no rows and no filter
  // bytes.
  return start >= size ? 0 : (std::uint64_t{size} - start + step - 1) / step;
}

std::uint64_t RowBytes(std::uint64_t pixels, std::uint32_t samples, std::uint32_t depth) {
  // Packed row length rounded up to whole bytes: 5 pixels of 1 sample at depth 2 give (10 + 7) / 8
  // = 2 bytes.
  return (pixels * samples * depth + 7) / 8;
}

unsigned char Paeth(int left, int up, int upperLeft) {
  const int p = left + up - upperLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
  // Ties go to left, then up, then upper-left, the order PNG's Paeth predictor fixes.
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(left);
  if (pb <= pc) return static_cast<unsigned char>(up);
  return static_cast<unsigned char>(upperLeft);
}

void Unfilter(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t length,
              std::size_t distance) {
  // Filter types 1 to 4 are Sub, Up, Average and Paeth. distance is how far back the same byte of
  // the pixel to the left lies, and bytes before the first pixel count as 0. Type 0 and unknown
  // types leave the row as stored, and every addition wraps modulo 256.
  switch (filter) {
    case 1:
      for (std::size_t i = distance; i < length; ++i) row[i] += row[i - distance];
      break;
    case 2:
      for (std::size_t i = 0; i < length; ++i) row[i] += prior[i];
      break;
    case 3:
      for (std::size_t i = 0; i < length; ++i) {
        const unsigned left = i >= distance ? row[i - distance] : 0;
        row[i] += static_cast<unsigned char>((left + prior[i]) / 2);
      }
      break;
    case 4:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= distance ? row[i - distance] : 0;
        const int upperLeft = i >= distance ? prior[i - distance] : 0;
        row[i] += Paeth(left, prior[i], upperLeft);
      }
      break;
    default:
      break;
  }
}

// The picture as a non-interlaced PNG would hold it after unfiltering:
// height rows of packed pixels, all channels interleaved.
struct RawPicture {
  std::string bytes;
  std::size_t rowBytes = 0;
};

// Inflates and unfilters the rows of every pass and scatters them into the
// full picture. Rows missing from the data come out as FF bytes. False when
// the picture would need more than kMaxPngInflatedBytes.
bool DecodeRows(const TPNGReader& reader, const PixelLayout& layout, RawPicture& picture) {
  const std::uint32_t width = reader.PngWidth, height = reader.PngHeight, depth = reader.PngBitDepth;
  const bool interlaced = reader.PngInterlace == 1;
  const Pass* passes = interlaced ? kAdam7.data() : &kWholePicture;
  const std::size_t passCount = interlaced ? kAdam7.size() : 1;
  const std::uint32_t bitsPerPixel = layout.samples * depth;
  // Sub-byte pixels still use the byte just before: 1-bit grey gives distance 1, and 16-bit RGB
  // gives 6.
  const std::size_t distance = std::max<std::uint32_t>(1, bitsPerPixel / 8);

  // The exact inflated size, filter bytes included, is summed before anything is inflated, so the
  // limit is checked first. A non-interlaced 100x100 RGB picture at depth 8 needs 100 * (300 + 1)
  // = 30100 bytes.
  std::uint64_t needed = 0;
  for (std::size_t p = 0; p < passCount; ++p) {
    const std::uint64_t columns = PassExtent(passes[p].startColumn, width, passes[p].columnStep);
    const std::uint64_t rows = PassExtent(passes[p].startRow, height, passes[p].rowStep);
    if (columns == 0 || rows == 0) continue;
    needed += rows * (RowBytes(columns, layout.samples, depth) + 1);
    if (needed > kMaxPngInflatedBytes) return false;
  }

  // needed is the size asked for; rows the result does not cover take the fallback below.
  const std::string inflated = FlateDecodePrefix(reader.CompressedData, static_cast<std::size_t>(needed));
  picture.rowBytes = static_cast<std::size_t>(RowBytes(width, layout.samples, depth));
  // The picture starts zeroed, because the sub-byte scatter below ORs bits into it.
  picture.bytes.assign(picture.rowBytes * height, '\0');
  auto* out = reinterpret_cast<unsigned char*>(picture.bytes.data());
  const auto* in = reinterpret_cast<const unsigned char*>(inflated.data());

  std::size_t position = 0;
  std::string current, prior;
  for (std::size_t p = 0; p < passCount; ++p) {
    const Pass& pass = passes[p];
    const std::uint64_t columns = PassExtent(pass.startColumn, width, pass.columnStep);
    const std::uint64_t rows = PassExtent(pass.startRow, height, pass.rowStep);
    if (columns == 0 || rows == 0) continue;
    const std::size_t length = static_cast<std::size_t>(RowBytes(columns, layout.samples, depth));
    // Each pass starts with a zero prior row, which is what Up, Average and Paeth use on a pass's
    // first row.
    prior.assign(length, '\0');
    for (std::uint64_t r = 0; r < rows; ++r) {
      unsigned filter = 0;
      // A row is used only when its filter byte and all its bytes are present. Otherwise it
      // becomes FF bytes with filter 0. position advances either way, so every later row falls
      // back too.
      if (position + 1 + length <= inflated.size()) {
        filter = in[position];
        current.assign(inflated, position + 1, length);
      } else {
        current.assign(length, '\xFF');
      }
      position += length + 1;
      auto* row = reinterpret_cast<unsigned char*>(current.data());
      Unfilter(filter, row, reinterpret_cast<const unsigned char*>(prior.data()), length, distance);

      // The picture row for this pass row: in the pass starting at row 4 with step 8, r = 1 lands
      // on row 12.
      unsigned char* target = out + (pass.startRow + r * pass.rowStep) * picture.rowBytes;
      if (!interlaced) {
        std::memcpy(target, row, length);
      } else if (bitsPerPixel < 8) {
        const unsigned mask = (1u << bitsPerPixel) - 1;
        for (std::uint64_t k = 0; k < columns; ++k) {
          const std::uint64_t from = k * bitsPerPixel;
          // Pixels are packed from the most significant bits: at 2 bits per pixel, pixel 3 sits at
          // bit offset 6 and is shifted right by 8 - 2 - 6 = 0.
          const unsigned value = (row[from / 8] >> (8 - bitsPerPixel - from % 8)) & mask;
          const std::uint64_t to = (pass.startColumn + k * pass.columnStep) * bitsPerPixel;
          target[to / 8] |= static_cast<unsigned char>(value << (8 - bitsPerPixel - to % 8));
        }
      } else {
        const std::size_t pixelBytes = bitsPerPixel / 8;
        for (std::uint64_t k = 0; k < columns; ++k) {
          std::memcpy(target + (pass.startColumn + k * pass.columnStep) * pixelBytes, row + k * pixelBytes,
                      pixelBytes);
        }
      }
      // The row just unfiltered becomes the prior row for the next row of the same pass.
      prior.swap(current);
    }
  }
  return true;
}

// Keeps the most significant byte of every 16-bit sample.
std::string ReduceTo8(const std::string& samples) {
  std::string out(samples.size() / 2, '\0');
  // PNG stores 16-bit samples big-endian, so the even bytes are the high halves.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = samples[2 * i];
  return out;
}

}  // namespace

void TPNGReader::ReadPng(TStream& stream) {
  unsigned char signature[8];
  // Without the PNG signature nothing is read and the fields are left as they were.
  if (stream.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0) return;

  bool first = true;
  for (;;) {
    std::uint32_t length = 0;
    if (!ReadBigEndian32(stream, length)) break;
    char typeBytes[4];
    if (stream.Read(typeBytes, 4) != 4) break;
    const std::string_view type(typeBytes, 4);
    // EndChunkSeen ends true only when the walk stops at an IEND that is not the first chunk;
    // every other exit leaves it false.
    EndChunkSeen = !first && type == "IEND";
    // A first chunk other than IHDR ends the walk before anything is read.
    if ((first && type != "IHDR") || type == "IEND") break;
    first = false;

    bool endsEarly = false;
    if (type == "IHDR") {
      unsigned char header[13];
      if (stream.Read(header, 13) != 13) break;
      PngWidth = BigEndian32(header);
      PngHeight = BigEndian32(header + 4);
      PngBitDepth = header[8];
      PngColourType = header[9];
      PngCompression = header[10];
      PngFilter = header[11];
      PngInterlace = header[12];
      // IHDR bytes beyond the 13 defined ones are skipped.
      if (length > 13) DiscardUpTo(stream, length - 13);
    } else if (type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "iCCP") {
      std::string data = ReadUpTo(stream, length);
      endsEarly = data.size() < length;
      if (type == "PLTE") {
        // A length not divisible by 3 leaves its last partial entry out of the count, while
        // PaletteBytes keeps every byte.
        PaletteEntries = static_cast<std::int32_t>(data.size() / 3);
        PaletteBytes = std::move(data);
      } else if (type == "tRNS") {
        // Palette entries beyond the chunk stay opaque.
        AlphaTable.assign(std::max<std::size_t>(256, data.size()), '\xFF');
        // A 3-byte tRNS gives 256 bytes: the 3 alpha values followed by 253 FF bytes. A later tRNS
        // replaces the whole table.
        AlphaTable.replace(0, data.size(), data);
      } else if (type == "IDAT") {
        // One zlib stream may be split across IDAT chunks at any byte, so their data is simply
        // appended.
        CompressedData += data;
      } else {
        IccProfileData = IccProfileFrom(data);
      }
    } else {
      // Other chunks are skipped by seeking, but only when the stream still holds them; a length
      // past the end ends the walk.
      const std::int64_t remaining = stream.Size() - stream.Position();
      if (remaining < static_cast<std::int64_t>(length)) break;
      stream.Seek(length, SeekOrigin::Current);
    }
    // A cut-off chunk ends the walk, but its partial data has already been kept.
    if (endsEarly) break;
    std::uint32_t crc = 0;  // never checked: a damaged CRC does not stop an import
    if (!ReadBigEndian32(stream, crc)) break;
  }

  // DecodePng repeats the size checks, since it is public and may run without ReadPng.
  if (PngCompression != 0 || PngFilter != 0 || PngWidth == 0 || PngHeight == 0 || PngWidth > kMaxPngDimension ||
      PngHeight > kMaxPngDimension || CompressedData.empty()) {
    return;
  }
  DecodePng();
}

void TPNGReader::DecodePng() {
  const bool hasAlpha = PngColourType == 4 || PngColourType == 6;
  // PassThrough is set before the checks below, so it can be true for a picture they refuse;
  // ColourSamples then stays empty.
  PassThrough = !hasAlpha && PngInterlace != 1 && !(ReduceColourTo8 && PngBitDepth == 16);
  // A palette picture without a palette would become an indexed colour
  // space with no entries, which no reader can draw.
  if (!DepthAllowed(PngColourType, PngBitDepth) || PngWidth == 0 || PngHeight == 0 ||
      PngWidth > kMaxPngDimension || PngHeight > kMaxPngDimension || (PngColourType == 3 && PaletteEntries == 0)) {
    return;
  }
  const PixelLayout layout = LayoutOf(PngColourType);
  // Palette transparency becomes a soft mask only at depth 8, where one byte is one index.
  const bool paletteAlpha = PngColourType == 3 && !AlphaTable.empty() && PngBitDepth == 8;

  RawPicture picture;
  if (PassThrough) {
    ColourDepth = PngBitDepth;
    ColourSamples = CompressedData;
    // Pass-through still needs the unfiltered rows when the palette alpha plane must be built from
    // them.
    if (paletteAlpha && !DecodeRows(*this, layout, picture)) return;
  } else {
    if (!DecodeRows(*this, layout, picture)) return;
    ColourDepth = AlphaDepth = PngBitDepth;
    std::string colour, alpha;
    if (layout.alpha == 0) {
      colour = std::move(picture.bytes);
      picture.bytes.clear();
      // The palette index bytes are kept so the alpha plane below can be built from them.
      if (paletteAlpha) picture.bytes = colour;
    } else {
      const std::size_t sampleBytes = PngBitDepth / 8;
      const std::size_t colourBytes = layout.colour * sampleBytes;
      // Here the depth is 8 or 16, so each sample is a whole number of bytes: 16-bit RGBA gives
      // colourBytes 6 and sampleBytes 2, or 8 bytes per pixel.
      const std::size_t pixels = std::size_t{PngWidth} * PngHeight;
      colour.resize(pixels * colourBytes);
      alpha.resize(pixels * sampleBytes);
      for (std::size_t i = 0; i < pixels; ++i) {
        const char* pixel = picture.bytes.data() + i * (colourBytes + sampleBytes);
        std::memcpy(colour.data() + i * colourBytes, pixel, colourBytes);
        std::memcpy(alpha.data() + i * sampleBytes, pixel + colourBytes, sampleBytes);
      }
    }
    if (ReduceColourTo8 && ColourDepth == 16) {
      colour = ReduceTo8(colour);
      ColourDepth = 8;
    }
    // Colour and alpha are reduced independently, through ReduceColourTo8 and ReduceAlphaTo8.
    ColourSamples = FlateEncode(colour);
    if (ReduceAlphaTo8 && AlphaDepth == 16) {
      alpha = ReduceTo8(alpha);
      AlphaDepth = 8;
    }
    AlphaSamples = FlateEncode(alpha);
  }

  if (paletteAlpha && AlphaSamples.empty()) {
    // At depth 8 every byte of the unfiltered picture is one palette index.
    std::string plane(picture.bytes.size(), '\0');
    // AlphaTable has at least 256 entries, so any index byte can be looked up.
    for (std::size_t i = 0; i < plane.size(); ++i) {
      plane[i] = AlphaTable[static_cast<unsigned char>(picture.bytes[i])];
    }
    AlphaDepth = 8;
    AlphaSamples = FlateEncode(plane);
  }
}

std::string TPNGReader::PaletteText() const {
  static const char kDigits[] = "0123456789ABCDEF";
  // The highest index is entries - 1: a 2-entry palette of black and white gives /DeviceRGB
  // 1<000000FFFFFF>.
  std::string text = "/DeviceRGB " + std::to_string(PaletteEntries - 1) + "<";
  for (unsigned char byte : PaletteBytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  text.push_back('>');
  return text;
}

}  // namespace pdf
