/*
 * Parses the image file directories of a TIFF file held in memory into TTIFFPage records, and
 * turns their sample data into rows that PDF or a bitmap can take. TTiffBytes reads numbers in the
 * byte order the header names. LoadTiff walks the directory chain with it, reads each entry's
 * values through Numbers, applies defaults and copies each strip or tile out of the file.
 * TiffPieceColourRows then decompresses one piece at a time, while DecodeUncompressedPage and
 * DecodeLzwPage hand whole strips to DrawSamples, which fills FBitmap. The decoders index FPages,
 * so LoadTiff must run first.
 */
#include "pdf/images/codecs/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pdf/base/filters.h"

namespace pdf {
namespace {

// Tags read from a directory.
enum : std::uint16_t {
  kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
  kFillOrder = 266, kStripOffsets = 273, kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
  kPlanarConfiguration = 284, kT4Options = 292, kPredictor = 317, kColorMap = 320, kTileWidth = 322,
  kTileLength = 323, kTileOffsets = 324, kTileByteCounts = 325, kExtraSamples = 338, kJpegTables = 347,
  kJpegQTables = 519, kJpegDcTables = 520, kJpegAcTables = 521, kYCbCrCoefficients = 529, kYCbCrSubSampling = 530,
};

// U16 and U32 read without bounds checks, so callers test the range with Has before reading.
class TTiffBytes {
 public:
  TTiffBytes(std::string_view file, bool bigEndian) : FFile(file), FBig(bigEndian) {}
  // Written as count <= size - at after at <= size, so the sum never overflows; for example, at 10
  // with count 5 in a 12-byte file fails because 5 > 2.
  bool Has(std::uint64_t at, std::uint64_t count) const { return at <= FFile.size() && count <= FFile.size() - at; }
  std::uint32_t U16(std::size_t at) const {
    const std::uint32_t a = static_cast<std::uint8_t>(FFile[at]), b = static_cast<std::uint8_t>(FFile[at + 1]);
    // Big-endian ("MM") files put the high byte first: bytes 0x12 0x34 read as 0x1234 there and as
    // 0x3412 in "II" files.
    return FBig ? a << 8 | b : b << 8 | a;
  }
  std::uint32_t U32(std::size_t at) const {
    // Both halves are read in the same byte order, so bytes 01 00 00 00 give 1 little-endian and
    // 0x01000000 big-endian.
    return FBig ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at);
  }
  std::string_view Slice(std::size_t at, std::size_t count) const { return FFile.substr(at, count); }

 private:
  std::string_view FFile;
  bool FBig;
};

// Bytes per value for the TIFF field types 1 to 12; 0 marks an unknown type, whose entries
// LoadTiff skips.
std::size_t TypeSize(std::uint32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// One directory entry; LoadTiff sets ValueAt before any value is read.
struct TEntry {
  std::uint16_t Tag = 0;
  std::uint32_t Type = 0;
  std::uint32_t Count = 0;
  std::size_t ValueAt = 0;  // where the values are (inside the entry or at its offset)
};

// The entry's values as unsigned numbers (bytes, shorts, longs); the count
// was checked against the file when the entry was read.
std::vector<std::uint32_t> Numbers(const TTiffBytes& bytes, const TEntry& e) {
  std::vector<std::uint32_t> values;
  values.reserve(e.Count);
  const std::size_t size = TypeSize(e.Type);
  for (std::uint32_t i = 0; i < e.Count; ++i) {
    // Signed types come back as their unsigned bit patterns, and 8-byte types yield only their
    // first four bytes.
    const std::size_t at = e.ValueAt + i * size;
    if (size == 1) values.push_back(static_cast<std::uint8_t>(bytes.Slice(at, 1)[0]));
    else if (size == 2) values.push_back(bytes.U16(at));
    else if (size == 4) values.push_back(bytes.U32(at));
    else values.push_back(bytes.U32(at));  // rationals: the numerator
  }
  return values;
}

double Rational(const TTiffBytes& bytes, const TEntry& e, std::uint32_t index) {
  // Each rational is two longs, numerator then denominator, so value `index` starts 8 × index
  // bytes in; a zero denominator gives 0.0 instead of a division by zero.
  const std::size_t at = e.ValueAt + index * 8;
  const std::uint32_t denominator = bytes.U32(at + 4);
  return denominator == 0 ? 0.0 : static_cast<double>(bytes.U32(at)) / denominator;
}

// TIFF compression codes: 1 none, 3 T.4 (G3), 4 T.6 (G4), 5 LZW, 6 and 7 JPEG, 8 and 32946
// Deflate, 32773 PackBits; anything else, 2 included, is unsupported. The two-dimensional G3 kind
// is chosen later from T4Options.
std::int32_t CompressionKind(std::uint32_t tag) {
  switch (tag) {
    case 4: return kTiffCcittG4;
    case 1: return kTiffUncompressed;
    case 5: return kTiffLzw;
    case 3: return kTiffCcittG3;
    case 32773: return kTiffPackBits;
    case 6: case 7: return kTiffJpeg;
    case 8: case 32946: return kTiffDeflate;
    default: return kTiffUnsupported;
  }
}

bool IsCcitt(std::int32_t kind) { return kind == kTiffCcittG4 || kind == kTiffCcittG3 || kind == kTiffCcittG3TwoD; }

// One strip or tile decompressed, at most `limit` bytes; empty for
// compressions without a decoder here.
std::string Decompress(const TTIFFPage& page, std::string_view data, std::size_t limit) {
  // The decoders get `limit`, so a small piece cannot expand past what is needed; CCITT and JPEG
  // pieces get the empty result, which callers treat as too short.
  switch (page.CompressionKind) {
    case kTiffUncompressed: return std::string(data.substr(0, limit));
    case kTiffLzw: return LZWDecodeData(data, 1, limit);
    case kTiffDeflate: return FlateDecodeData(data, limit);
    case kTiffPackBits: return RunLengthDecodeData(data, limit);
    default: return {};
  }
}

void SwapBytePairs(std::string& data) {
  // Swaps bytes 0 and 1, then 2 and 3, and so on; an odd last byte stays where it is.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
}

}  // namespace

std::uint32_t TiffColourSamples(const TTIFFPage& page) {
  if (page.Photometric == 2) return 3;
  if (page.Photometric == 5) return 4;
  return 1;
}

bool TiffSamplesNeedConversion(const TTIFFPage& page) {
  // For example, an RGBA page (Photometric 2, four samples) needs conversion because 4 > 3, while
  // a plain 8-bit RGB page does not.
  const bool wide = page.BitsPerSample == 16 && (page.LittleEndian || page.Predictor > 1);
  return wide || page.SamplesPerPixel > TiffColourSamples(page);
}

std::string TiffPieceColourRows(const TTIFFPage& page, std::string_view data, std::uint32_t columns,
                                std::uint32_t rows) {
  const std::uint32_t bits = page.BitsPerSample;
  const std::uint32_t samples = page.SamplesPerPixel;
  const std::uint32_t colours = TiffColourSamples(page);
  // Predictor 1 means none and 2 horizontal differencing; larger values, such as the
  // floating-point predictor 3, are refused, as are depths other than 8 and 16.
  if ((bits != 8 && bits != 16) || samples < colours || columns == 0 || rows == 0 || page.Predictor > 2) return {};
  const std::size_t sampleBytes = bits / 8;
  const std::size_t inRow = std::size_t{columns} * samples * sampleBytes;
  const std::size_t needed = inRow * rows;
  // The division catches an overflowing inRow × rows. Example: 1000 columns of four 8-bit samples
  // give 4000 bytes a row, so 64 rows need 256000 bytes.
  if (needed / rows != inRow || needed > kMaxTiffPageBytes) return {};
  std::string plain = Decompress(page, data, needed);
  // A stream that ends early makes the whole piece empty rather than partly filled.
  if (plain.size() < needed) return {};
  // The predictor works on whole samples: 16-bit ones are turned high
  // byte first before it is undone.
  if (bits == 16 && page.LittleEndian) SwapBytePairs(plain);
  if (page.Predictor > 1) {
    DecodeParams params;
    params.Predictor = static_cast<int>(page.Predictor);
    // Colors takes every sample per pixel, extras included, because the differences run across all
    // interleaved samples before any are dropped.
    params.Colors = static_cast<int>(samples);
    params.BitsPerComponent = static_cast<int>(bits);
    params.Columns = static_cast<int>(columns);
    plain = UndoPredictor(plain, params, needed);
    if (plain.size() < needed) return {};
  }
  // Nothing to drop: the rows already hold only colour samples.
  if (samples == colours) return plain;
  const std::size_t pixelBytes = samples * sampleBytes, keep = colours * sampleBytes;
  std::string out;
  out.reserve(std::size_t{columns} * rows * keep);
  // Keeps the first `keep` bytes of each pixel: for 8-bit RGBA, pixelBytes is 4 and keep is 3, so
  // 4000 bytes of rows give 3000.
  for (std::size_t at = 0; at + pixelBytes <= needed; at += pixelBytes) out.append(plain, at, keep);
  return out;
}

void TPDFTIFF::LoadTiff(TStream& stream, std::int32_t pageIndex) {
  // The whole file is read from its start; every page's StripData is cut from this copy.
  stream.SetPosition(0);
  const std::string file = stream.ReadToEnd();
  // The first 8 bytes hold the byte-order mark, 42 and the offset of the first directory.
  if (file.size() < 8 || (file.compare(0, 2, "II") != 0 && file.compare(0, 2, "MM") != 0)) return;
  const bool littleEndian = file[0] == 'I';
  const TTiffBytes bytes(file, !littleEndian);
  if (bytes.U16(2) != 42) return;
  // Valid as soon as the header passes, even if no directory can be read afterwards.
  FValid = true;

  std::set<std::uint32_t> visited;
  std::uint32_t directory = bytes.U32(4);
  // visited ends a chain that points back at an earlier directory; a zero offset is the normal
  // end.
  while (directory != 0 && FPages.size() < kMaxTiffPages && visited.insert(directory).second) {
    // With pageIndex k, the loop returns once pages 0..k are read: for 0, the second pass finds
    // one page and stops.
    if (pageIndex >= 0 && FPages.size() > static_cast<std::size_t>(pageIndex)) return;
    if (!bytes.Has(directory, 2)) return;
    const std::uint32_t count = bytes.U16(directory);
    // Each entry takes 12 bytes and the next directory's offset 4 more; one check covers all of
    // them, including the final U32 read.
    if (!bytes.Has(directory + 2, std::uint64_t{count} * 12 + 4)) return;

    TTIFFPage page;
    page.LittleEndian = littleEndian;
    bool bitsGiven = false, rowsGiven = false;
    std::uint32_t t4Options = 0;
    std::vector<std::uint32_t> offsets, counts;
    bool tileOffsets = false, tileCounts = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = directory + 2 + i * 12;
      // Entry layout: tag, type and count, then 4 bytes that hold either the values or their
      // offset.
      TEntry e{static_cast<std::uint16_t>(bytes.U16(at)), bytes.U16(at + 2), bytes.U32(at + 4), at + 8};
      const std::size_t size = TypeSize(e.Type);
      // Unknown types and empty entries are skipped, so every `v` used below has at least one
      // value.
      if (size == 0 || e.Count == 0) continue;
      const std::uint64_t total = std::uint64_t{size} * e.Count;
      // Values sit inside the entry only when they take 4 bytes or fewer: 2 shorts stay in place,
      // while 3 shorts (6 bytes) are read from the offset.
      if (total > 4) e.ValueAt = bytes.U32(at + 8);
      if (!bytes.Has(e.ValueAt, total)) return;  // values beyond the file: the page is damaged
      const std::vector<std::uint32_t> v =
          e.Tag == kJpegTables || e.Tag == kYCbCrCoefficients ? std::vector<std::uint32_t>{} : Numbers(bytes, e);
      switch (e.Tag) {
        case kImageWidth: page.ImageWidth = v[0]; break;
        case kImageLength: page.ImageLength = v[0]; break;
        case kBitsPerSample: page.BitsPerSample = v[0]; bitsGiven = true; break;
        case kCompression: page.CompressionKind = CompressionKind(v[0]); break;
        case kPhotometric:
          if (v[0] <= 7) page.Photometric = static_cast<std::int32_t>(v[0]);
          page.BlackIsZero = v[0] == 1;
          break;
        case kFillOrder: page.FillOrder = v[0]; break;
        // Strip and tile tags share `offsets` and `counts`, so whichever comes later in the
        // directory wins.
        case kStripOffsets: offsets = v; break;
        case kSamplesPerPixel: page.SamplesPerPixel = v[0]; break;
        case kRowsPerStrip: page.RowsPerStrip = v[0]; rowsGiven = true; break;
        case kStripByteCounts: counts = v; break;
        case kPlanarConfiguration: page.PlanarSeparate = v[0] == 2; break;
        case kT4Options: t4Options = v[0]; break;
        case kPredictor: page.Predictor = v[0]; break;
        case kColorMap: page.ColorMap.assign(v.begin(), v.end()); break;
        case kTileWidth: page.TileWidth = v[0]; break;
        case kTileLength: page.TileLength = v[0]; break;
        case kTileOffsets: offsets = v; tileOffsets = true; break;
        case kTileByteCounts: counts = v; tileCounts = true; break;
        case kExtraSamples: page.ExtraSamples = v[0]; break;
        case kJpegTables:
          // FUnsupportedJpeg and FJpegTables belong to the reader, not the page: once any
          // directory sets them, they hold for all pages.
          if (total < 3) FUnsupportedJpeg = true;
          else FJpegTables = std::string(bytes.Slice(e.ValueAt, total));
          break;
        // Separate table tags belong to TIFF's old-style JPEG.
        case kJpegQTables: case kJpegDcTables: case kJpegAcTables: FUnsupportedJpeg = true; break;
        case kYCbCrCoefficients:
          if (e.Type != 5 || e.Count < 3 || std::fabs(Rational(bytes, e, 0) - 0.2989) > 1e-4 ||
              std::fabs(Rational(bytes, e, 1) - 0.5867) > 1e-4 || std::fabs(Rational(bytes, e, 2) - 0.1144) > 1e-4) {
            FUnsupportedJpeg = true;
          }
          break;
        case kYCbCrSubSampling:
          for (std::uint32_t s : v) {
            // Each subsampling factor must be 1 or 2.
            if (s != 1 && s != 2) FUnsupportedJpeg = true;
          }
          break;
        default: break;
      }
    }
    // T4Options bit 0 marks two-dimensional coding and bit 2 marks fill bits before each EOL.
    if (page.CompressionKind == kTiffCcittG3 && (t4Options & 1) != 0) page.CompressionKind = kTiffCcittG3TwoD;
    if (IsCcitt(page.CompressionKind)) page.FillBits = (t4Options & 4) != 0;
    if (!bitsGiven) page.BitsPerSample = IsCcitt(page.CompressionKind) ? 1 : 8;
    // Depths above 32 become 0, which DrawSamples and TiffPieceColourRows refuse; PackBits without
    // a depth is then taken as 1-bit.
    if (page.BitsPerSample > 32) page.BitsPerSample = 0;
    if (page.BitsPerSample == 0 && page.CompressionKind == kTiffPackBits) page.BitsPerSample = 1;
    // Both tile tags must be present for the page to count as tiled.
    page.Tiled = tileOffsets && tileCounts;
    // One strip covers the page when its rows are not given sensibly; with
    // several strips a missing value means the same (TIFF's default).
    if (offsets.size() == 1 && page.RowsPerStrip <= 1) page.RowsPerStrip = page.ImageLength;
    // Example: 100 rows with RowsPerStrip absent or 0 give 100, so DrawSamples takes every row
    // from the first strip.
    if (!rowsGiven || page.RowsPerStrip == 0) page.RowsPerStrip = page.ImageLength;
    // Mismatched lists or too many pieces end the reading here; pages already pushed stay.
    if (offsets.size() != counts.size() || offsets.size() > kMaxTiffPieces) return;
    std::uint64_t stripBytes = 0;
    page.StripData.reserve(offsets.size());
    for (std::size_t s = 0; s < offsets.size(); ++s) {
      if (!bytes.Has(offsets[s], counts[s])) return;  // a strip beyond the file
      // Strips may overlap; their copies together stay within the limit.
      stripBytes += counts[s];
      // Example: two 150 MiB counts at the same offset sum to 300 MiB, past the 256 MiB limit, and
      // end the reading although the file holds only 150 MiB.
      if (stripBytes > kMaxTiffPageBytes) return;
      page.StripData.emplace_back(bytes.Slice(offsets[s], counts[s]));
    }
    FPages.push_back(std::move(page));
    // The next directory's offset follows the entries; its bytes were checked together with the
    // directory.
    directory = bytes.U32(directory + 2 + count * 12);
  }
}

bool TPDFTIFF::DecodeUncompressedPage(std::size_t pageIndex) {
  // The strips go to DrawSamples exactly as stored; the page's compression kind is not checked
  // here.
  const TTIFFPage& page = FPages.at(pageIndex);
  return DrawSamples(page, page.StripData);
}

bool TPDFTIFF::DecodeLzwPage(std::size_t pageIndex) {
  const TTIFFPage& page = FPages.at(pageIndex);
  if (page.Tiled) return false;
  // Bits per pixel are BitsPerSample × SamplesPerPixel, for example 8 × 3 = 24 for RGB.
  const std::size_t rowBytes = TDIBitmap::RowBytesFor(page.ImageWidth, page.BitsPerSample * page.SamplesPerPixel);
  // One row past RowsPerStrip is allowed as slack; DrawSamples takes at most RowsPerStrip rows
  // from each strip anyway.
  const std::size_t stripLimit = rowBytes * page.RowsPerStrip + rowBytes;
  std::vector<std::string> strips;
  for (const std::string& data : page.StripData) {
    std::string decoded = LZWDecodeData(data, 1, stripLimit);
    if (page.Predictor > 1) {
      DecodeParams params;
      params.Predictor = static_cast<int>(page.Predictor);
      params.Colors = static_cast<int>(page.SamplesPerPixel);
      params.BitsPerComponent = static_cast<int>(page.BitsPerSample);
      params.Columns = static_cast<int>(page.ImageWidth);
      // A strip left short by the decoder or predictor is not refused here; DrawSamples checks the
      // total.
      decoded = UndoPredictor(decoded, params, stripLimit);
    }
    strips.push_back(std::move(decoded));
  }
  return DrawSamples(page, strips);
}

bool TPDFTIFF::DrawSamples(const TTIFFPage& page, const std::vector<std::string>& strips) {
  if (page.Tiled || page.PlanarSeparate) return false;
  if (!TDIBitmap::SizeAllowed(page.ImageWidth, page.ImageLength)) return false;
  const std::uint32_t samples = page.SamplesPerPixel;
  int bits = 0;
  // Only 1-bit single samples and 8-bit samples are drawn; with four or more samples, only the
  // first four of each pixel are kept.
  if (samples == 1 && page.BitsPerSample == 1) bits = 1;
  else if (samples == 1 && page.BitsPerSample == 8) bits = 8;
  else if (samples == 3 && page.BitsPerSample == 8) bits = 24;
  else if (samples >= 4 && page.BitsPerSample == 8) bits = 32;
  else return false;

  // The rows of all strips, one after the other; they must cover the page.
  const std::size_t rowBytes = TDIBitmap::RowBytesFor(page.ImageWidth, page.BitsPerSample * samples);
  std::string rows;
  for (const std::string& strip : strips) {
    const std::uint64_t stripRows = page.RowsPerStrip;
    // Each strip adds at most RowsPerStrip rows, so surplus bytes at a strip's end do not shift
    // later rows; a shorter strip adds only what it holds.
    rows.append(strip, 0, static_cast<std::size_t>(std::min<std::uint64_t>(strip.size(), stripRows * rowBytes)));
    // Stops once the page is covered, so any strips beyond that are ignored.
    if (rows.size() >= rowBytes * page.ImageLength) break;
  }
  // Example: 100 rows of 300 bytes need 30000 bytes; 29999 fail.
  if (rows.size() < rowBytes * page.ImageLength) return false;
  if (!FBitmap.Reset(static_cast<std::int32_t>(page.ImageWidth), static_cast<std::int32_t>(page.ImageLength), bits)) {
    return false;
  }
  const bool cmyk = page.Photometric == 5;
  for (std::uint32_t y = 0; y < page.ImageLength; ++y) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(rows.data()) + y * rowBytes;
    std::uint8_t* out = FBitmap.Row(static_cast<std::int32_t>(y));
    switch (bits) {
      case 1:
      // Bilevel and grey rows are copied byte for byte, as many bytes as a bitmap row holds.
      case 8: std::copy_n(in, FBitmap.RowBytes(), out); break;
      case 24:
        for (std::uint32_t x = 0; x < page.ImageWidth; ++x) {
          // Bitmap pixels are blue, green, red, so TIFF's red, green, blue order is turned around.
          out[x * 3] = in[x * 3 + 2];
          out[x * 3 + 1] = in[x * 3 + 1];
          out[x * 3 + 2] = in[x * 3];
        }
        break;
      default:
        for (std::uint32_t x = 0; x < page.ImageWidth; ++x) {
          // The pixel step is every sample, so with five samples the fifth is skipped.
          const std::uint8_t* p = in + x * samples;
          // CMYK pixels are kept last-to-first so that the encoder's reversal
          // restores them; RGB with an extra sample as blue, green, red, extra.
          if (cmyk) {
            out[x * 4] = p[3]; out[x * 4 + 1] = p[2]; out[x * 4 + 2] = p[1]; out[x * 4 + 3] = p[0];
          } else {
            out[x * 4] = p[2]; out[x * 4 + 1] = p[1]; out[x * 4 + 2] = p[0]; out[x * 4 + 3] = p[3];
          }
        }
        break;
    }
  }
  // Photometric 0 stores white as 0: grey levels are turned around so that
  // the encoder's plain grey shows the page as it looks.
  if (bits == 8 && page.Photometric == 0) {
    for (std::uint32_t y = 0; y < page.ImageLength; ++y) {
      std::uint8_t* out = FBitmap.Row(static_cast<std::int32_t>(y));
      for (std::uint32_t x = 0; x < page.ImageWidth; ++x) out[x] = static_cast<std::uint8_t>(255 - out[x]);
    }
  }
  return true;
}

}  // namespace pdf
