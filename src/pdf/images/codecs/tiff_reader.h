#pragma once

// TPDFTIFF: reads the image file directories of a TIFF file into page
// records (TTIFFPage), cutting each page's strips or tiles from the file,
// and decodes uncompressed and LZW pages into a bitmap.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/codecs/tiff_page.h"

namespace pdf {

// Directories a reader follows at most (a longer chain, or a loop, ends it).
inline constexpr std::size_t kMaxTiffPages = 4096;
// Bytes of strip or tile data a page may hold in all (strips may overlap
// in a file, so this is not bounded by the file's size alone).
inline constexpr std::uint64_t kMaxTiffPageBytes = std::uint64_t{1} << 28;
// Strips or tiles a page may have: each becomes an image of its own in the
// PDF, so a page cut into more is refused rather than written.
inline constexpr std::size_t kMaxTiffPieces = std::size_t{1} << 18;

// Colour samples per pixel by the photometric interpretation: 3 for RGB,
// 4 for separated (CMYK), 1 otherwise. Samples beyond them are extra
// samples (alpha and the like).
std::uint32_t TiffColourSamples(const TTIFFPage& page);

// Whether the page's samples need converting before PDF can take them:
// 16-bit samples stored low byte first or behind a predictor, or extra
// samples interleaved with the colours.
bool TiffSamplesNeedConversion(const TTIFFPage& page);

// The samples of one strip or tile of `columns` × `rows` pixels as plain
// rows: decompressed (uncompressed, LZW, Deflate or PackBits data), the
// predictor undone, 16-bit samples high byte first and extra samples left
// out. Empty for other compressions, sample layouts other than 8 or 16
// bits, and data that does not hold all the rows.
std::string TiffPieceColourRows(const TTIFFPage& page, std::string_view data, std::uint32_t columns,
                                std::uint32_t rows);

class TPDFTIFF {
 public:
  // Reads the header and the pages up to the zero-based `pageIndex` (all
  // pages for -1). Valid() tells whether the header was "II"/"MM" with 42.
  // A page whose directory or strips do not fit in the file ends the
  // reading; the pages before it stay.
  void LoadTiff(TStream& stream, std::int32_t pageIndex);

  bool Valid() const { return FValid; }
  std::size_t PageCount() const { return FPages.size(); }
  const TTIFFPage& GetPage(std::size_t pageIndex) const { return FPages.at(pageIndex); }
  // The file carries JPEG tags this reader does not support.
  bool UnsupportedJpeg() const { return FUnsupportedJpeg; }
  // The JPEGTables content (3 bytes or more) for the pages' JPEG strips.
  const std::string& JpegTables() const { return FJpegTables; }

  // Draw an uncompressed or LZW page into Bitmap(): 1-bit single samples as
  // a 1-bit bitmap, 8-bit single samples as 8-bit grey, three 8-bit samples
  // as 24 bits, four 8-bit samples as 32 bits. False for other layouts and
  // for data that does not hold the page.
  bool DecodeUncompressedPage(std::size_t pageIndex);
  bool DecodeLzwPage(std::size_t pageIndex);
  TDIBitmap& Bitmap() { return FBitmap; }

 private:
  bool DrawSamples(const TTIFFPage& page, const std::vector<std::string>& strips);

  bool FValid = false;
  bool FUnsupportedJpeg = false;
  std::string FJpegTables;
  std::vector<TTIFFPage> FPages;
  TDIBitmap FBitmap;
};

}  // namespace pdf
