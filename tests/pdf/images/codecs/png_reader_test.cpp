// The PNG reader against libpng: every fixture, with and without 16-to-8
// reduction, must give the planes libpng decodes, whether the IDAT data is
// passed through (and then undone by the PDF predictors) or re-encoded; and
// the chunk walk's stop rules, damaged files and hostile headers.

#include "pdf/images/codecs/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "tests/pdf/images/png_fixtures.h"

namespace pdf {
namespace {

using pngtests::Chunk;
using pngtests::DecodeWithLibpng;
using pngtests::IdatData;
using pngtests::JoinChunks;
using pngtests::kPngSignature;
using pngtests::LibpngPicture;
using pngtests::PngChunk;
using pngtests::PngFixture;
using pngtests::SplitChunks;

// Runs ReadPng over an in-memory copy with the chosen 16-to-8 reductions, and returns the reader
// so that tests can inspect its public fields.
TPNGReader Read(const std::string& bytes, bool colourTo8 = false, bool alphaTo8 = false) {
  TPNGReader reader;
  reader.ReduceColourTo8 = colourTo8;
  reader.ReduceAlphaTo8 = alphaTo8;
  TMemoryStream stream(bytes);
  reader.ReadPng(stream);
  return reader;
}

// This is the number of colour samples per pixel in the colour plane. RGB (2) and RGBA (6) have 3.
// Grey (0), grey with alpha (4) and palette (3) have 1, since alpha goes to its own plane.
int ColoursOf(int colourType) { return colourType == 2 || colourType == 6 ? 3 : 1; }

// The colour plane the reader prepared, decoded as a PDF reader would.
std::string ColourPlane(const TPNGReader& reader) {
  const std::string inflated = FlateDecodeData(reader.ColourSamples);
  if (!reader.PassThrough) return inflated;
  DecodeParams params;
  params.Predictor = 15;
  params.Colors = ColoursOf(reader.PngColourType);
  params.BitsPerComponent = static_cast<int>(reader.ColourDepth);
  params.Columns = static_cast<int>(reader.PngWidth);
  return UndoPredictor(inflated, params);
}

// The expected alpha of a palette picture is each index's tRNS entry, or FF for indexes past the
// table's end. It reads one byte per index, as the 8-bit palette fixtures give.
std::string PaletteAlphaPlane(const LibpngPicture& picture) {
  std::string plane;
  for (unsigned char index : picture.rows) {
    plane.push_back(index < picture.trns.size() ? picture.trns[index] : '\xFF');
  }
  return plane;
}

struct FixtureCase {
  const char* file;
  bool colourTo8, alphaTo8;
  // Whether the IDAT data is handed on unchanged instead of being decoded and re-encoded.
  bool passThrough;
  std::uint32_t colourDepth;
  std::uint32_t alphaDepth;  // 0: no alpha plane
};

// The table shows when pass-through holds: no alpha channel, no interlacing and no 16-to-8 colour
// reduction. A palette tRNS still allows it, and asking to reduce the alpha of a picture without
// alpha changes nothing.
TEST(PngReader, PlanesMatchLibpng) {
  const FixtureCase cases[] = {
      {"grey1.png", false, false, true, 1, 0},
      {"grey2.png", false, false, true, 2, 0},
      {"grey4.png", false, false, true, 4, 0},
      {"grey8.png", false, false, true, 8, 0},
      {"grey16.png", false, false, true, 16, 0},
      {"grey16.png", true, false, false, 8, 0},
      {"rgb8.png", false, false, true, 8, 0},
      {"rgb8.png", true, true, true, 8, 0},
      {"rgb16.png", false, true, true, 16, 0},
      {"rgb16.png", true, false, false, 8, 0},
      {"palette2.png", false, false, true, 2, 0},
      {"palette8.png", false, false, true, 8, 0},
      {"palette_trns.png", false, false, true, 8, 8},
      {"palette_trns_interlaced.png", false, false, false, 8, 8},
      {"greyalpha8.png", false, false, false, 8, 8},
      {"greyalpha16.png", false, false, false, 16, 16},
      {"greyalpha16.png", true, true, false, 8, 8},
      {"rgba8.png", false, false, false, 8, 8},
      {"rgba16.png", false, false, false, 16, 16},
      {"rgba16.png", false, true, false, 16, 8},
      {"rgba16.png", true, false, false, 8, 16},
      {"rgb8_interlaced.png", false, false, false, 8, 0},
      {"grey2_interlaced.png", false, false, false, 2, 0},
      {"rgba8_interlaced.png", false, false, false, 8, 8},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.colourTo8 ? " colour to 8" : "") + (c.alphaTo8 ? " alpha to 8" : ""));
    const std::string file = PngFixture(c.file);
    const LibpngPicture picture = DecodeWithLibpng(file);
    const TPNGReader reader = Read(file, c.colourTo8, c.alphaTo8);
    // Every fixture is 13 x 11 pixels.
    EXPECT_EQ(reader.PngWidth, 13u);
    EXPECT_EQ(reader.PngHeight, 11u);
    EXPECT_EQ(reader.PassThrough, c.passThrough);
    EXPECT_EQ(reader.ColourDepth, c.colourDepth);
    if (c.passThrough) {
      EXPECT_EQ(reader.ColourSamples, IdatData(file));
    }

    // The expected planes come from libpng's decode, split with the same reduction flags.
    const pngtests::Planes expected = pngtests::SplitPlanes(picture, c.colourTo8, c.alphaTo8);
    EXPECT_EQ(ColourPlane(reader), expected.colour);
    if (c.alphaDepth == 0) {
      EXPECT_TRUE(reader.AlphaSamples.empty());
      continue;
    }
    EXPECT_EQ(reader.AlphaDepth, c.alphaDepth);
    const std::string alpha = FlateDecodeData(reader.AlphaSamples);
    // A palette picture's alpha is built from its tRNS table, so it is checked against the index
    // lookup rather than the split planes.
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
      ASSERT_FALSE(picture.trns.empty());
      EXPECT_EQ(alpha, PaletteAlphaPlane(picture));
    } else {
      EXPECT_EQ(alpha, expected.alpha);
    }
  }
}

// libpng writing with one filter type for every row, so that each filter
// is undone on the decoding path at each pixel size.
std::string WriteWithFilter(int width, int height, int colourType, int depth, bool interlaced, int filter,
                            const std::string& rows) {
  // Builds the PNG in memory. A filter mask with a single bit leaves libpng only that filter to
  // use.
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to here, where the structs are freed and an empty file
  // is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the picture";
    return {};
  }
  // The capture-free lambda converts to libpng's write callback; it appends each block to the
  // string given as the io pointer.
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Sixteen entries cover every index of the 4-bit palette layout.
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i), 7};
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 16);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
  png_write_info(png, info);
  // This is 7 for Adam7 and 1 otherwise. libpng wants each full row written once per pass, and it
  // picks that pass's pixels itself.
  const int passes = png_set_interlace_handling(png);
  const std::size_t rowBytes = rows.size() / height;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(rows.data() + y * rowBytes));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Every layout has an alpha channel or interlacing, so the reader must unfilter the rows itself.
// It meets each filter at pixel sizes from 1 bit to 8 bytes.
TEST(PngReader, EveryFilterTypeOnTheDecodingPath) {
  struct Layout {
    const char* name;
    int colourType, depth, channels;
  };
  const Layout layouts[] = {
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},  {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2},
      {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, 4},              {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, 4},
      {"RGB 16 interlaced", PNG_COLOR_TYPE_RGB, 16, 3},   {"grey 1 interlaced", PNG_COLOR_TYPE_GRAY, 1, 1},
      {"grey 4 interlaced", PNG_COLOR_TYPE_GRAY, 4, 1},   {"palette 4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, 1},
  };
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  // The fixed seed keeps the data the same on every run.
  std::mt19937 random(11);
  for (const Layout& layout : layouts) {
    const bool interlaced = std::string(layout.name).find("interlaced") != std::string::npos;
    for (int filter : filters) {
      SCOPED_TRACE(std::string(layout.name) + " filter mask " + std::to_string(filter));
      const int width = 19, height = 10;
      // For example, 19 pixels of RGBA 16 take 152 bytes a row, while grey 1 takes 19 bits,
      // rounded up to 3 bytes.
      const std::size_t rowBytes = (width * layout.channels * layout.depth + 7) / 8;
      std::string rows(rowBytes * height, '\0');
      // Smooth values with noise, so that the predictors have real work.
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>(i * 7 + random() % 13);
      // Bits that pad a row to whole bytes are zero, as the reader makes them.
      const int usedBits = width * layout.channels * layout.depth % 8;
      if (usedBits != 0) {
        for (int y = 0; y < height; ++y) rows[(y + 1) * rowBytes - 1] &= static_cast<char>(0xFF << (8 - usedBits));
      }
      const std::string file = WriteWithFilter(width, height, layout.colourType, layout.depth, interlaced, filter, rows);
      const TPNGReader reader = Read(file);
      // Stopping here keeps the checks below on the reader's own unfiltering, not on IDAT copied
      // through.
      ASSERT_FALSE(reader.PassThrough);
      const pngtests::Planes expected = pngtests::SplitPlanes(DecodeWithLibpng(file), false, false);
      EXPECT_EQ(FlateDecodeData(reader.ColourSamples), expected.colour);
      EXPECT_EQ(FlateDecodeData(reader.AlphaSamples), expected.alpha);
    }
  }
}

// Builds the 13-byte IHDR body: big-endian width and height, then depth, colour type, compression,
// filter and interlace bytes. Their zero defaults are valid.
std::string Header(std::uint32_t width, std::uint32_t height, int depth, int colourType, int compression = 0,
                   int filter = 0, int interlace = 0) {
  return pngtests::BigEndian32(width) + pngtests::BigEndian32(height) +
         std::string{static_cast<char>(depth), static_cast<char>(colourType), static_cast<char>(compression),
                     static_cast<char>(filter), static_cast<char>(interlace)};
}

// Two rows of a 3 x 2 grey picture, filter 0.
const std::string kGreyRows("\x00\x10\x20\x30\x00\x40\x50\x60", 8);

TEST(PngReader, FilesThatGiveNoSamples) {
  const std::string idat = Chunk("IDAT", FlateEncode(kGreyRows));
  const std::string good = kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) + idat + Chunk("IEND", "");
  // Each case below breaks one thing in a file known to import. Several also lack IEND, which the
  // truncated-file test shows is not fatal by itself.
  ASSERT_FALSE(Read(good).ColourSamples.empty()) << "the base case must import";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // RGB allows only depths 8 and 16, colour type 5 is undefined, and a 2-byte PLTE holds no 3-byte
  // entry. In the last case the claimed 1000 bytes swallow the IDAT that follows.
  const Case cases[] = {
      {"wrong signature", "\x89PNG\r\n\x1A\r" + good.substr(8)},
      {"shorter than the signature", good.substr(0, 6)},
      {"first chunk is not IHDR", kPngSignature + Chunk("gAMA", "\0\0\0\1") + good.substr(8)},
      {"IEND before the data", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) + Chunk("IEND", "") + idat},
      {"zero width", kPngSignature + Chunk("IHDR", Header(0, 2, 8, 0)) + idat},
      {"zero height", kPngSignature + Chunk("IHDR", Header(3, 0, 8, 0)) + idat},
      {"compression method 1", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0, 1)) + idat},
      {"filter method 1", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0, 0, 1)) + idat},
      {"no IDAT", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) + Chunk("IEND", "")},
      {"width above the limit", kPngSignature + Chunk("IHDR", Header(kMaxPngDimension + 1, 2, 8, 0)) + idat},
      {"height above the limit", kPngSignature + Chunk("IHDR", Header(3, kMaxPngDimension + 1, 8, 0)) + idat},
      {"RGB at 4 bits, which PNG does not define", kPngSignature + Chunk("IHDR", Header(3, 2, 4, 2)) + idat},
      {"colour type 5", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 5)) + idat},
      {"palette picture without PLTE", kPngSignature + Chunk("IHDR", Header(3, 2, 8, 3)) + idat},
      {"palette picture whose PLTE holds less than one entry",
       kPngSignature + Chunk("IHDR", Header(3, 2, 8, 3)) + Chunk("PLTE", "ab") + idat},
      {"an unknown chunk longer than the file stops the walk before the data",
       kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) + pngtests::BigEndian32(1000) + "tEXtshort" + idat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TPNGReader reader = Read(c.bytes);
    EXPECT_TRUE(reader.ColourSamples.empty());
    EXPECT_TRUE(reader.AlphaSamples.empty());
  }
}

TEST(PngReader, DamagedAndTruncatedFiles) {
  const std::string rgb = PngFixture("rgb8.png");
  const std::string idat = IdatData(rgb);

  // A wrong CRC is never noticed.
  std::string badCrc = rgb;
  // Offset 29 is the first byte of IHDR's CRC: it follows the 8-byte signature and IHDR's length,
  // type and 13 data bytes.
  badCrc[8 + 8 + 13] ^= 0x55;  // IHDR's CRC
  // IEND is the last 12 bytes, so size - 14 falls inside the CRC of the chunk before it.
  badCrc[badCrc.size() - 14] ^= 0x55;  // the last IDAT's CRC
  EXPECT_EQ(Read(badCrc).ColourSamples, Read(rgb).ColourSamples);

  // Pass-through keeps whatever IDAT bytes arrived.
  const std::string cut = rgb.substr(0, rgb.size() - 12 - 4 - 30);  // IEND, CRC and 30 data bytes gone
  const TPNGReader truncated = Read(cut);
  EXPECT_TRUE(truncated.PassThrough);
  // The cut zlib stream is copied as it arrived, not checked.
  EXPECT_EQ(truncated.ColourSamples, idat.substr(0, idat.size() - 30));

  // The decoding path fills the rows that are missing with FF.
  const std::string rgba = PngFixture("rgba8.png");
  const LibpngPicture picture = DecodeWithLibpng(rgba);
  const std::vector<PngChunk> chunks = SplitChunks(rgba);
  std::string header;
  for (const PngChunk& chunk : chunks) {
    if (chunk.type == "IHDR") header = chunk.data;
  }
  // Only the first three rows survive, compressed on their own.
  const std::string firstRows = FlateDecodeData(IdatData(rgba)).substr(0, 3 * (1 + picture.rowBytes));
  const TPNGReader partial =
      Read(kPngSignature + Chunk("IHDR", header) + Chunk("IDAT", FlateEncode(firstRows).substr(0, 1000)));
  ASSERT_FALSE(partial.PassThrough);
  const pngtests::Planes full = pngtests::SplitPlanes(picture, false, false);
  // Of the 11 rows, 3 decode and 8 are FF. Colour is 3 x 13 x 3 = 117 bytes, then 312 bytes of FF;
  // alpha is 39 bytes, then 104 bytes of FF.
  std::string expectedColour = full.colour.substr(0, 3 * 13 * 3) + std::string(8 * 13 * 3, '\xFF');
  std::string expectedAlpha = full.alpha.substr(0, 3 * 13) + std::string(8 * 13, '\xFF');
  EXPECT_EQ(FlateDecodeData(partial.ColourSamples), expectedColour);
  EXPECT_EQ(FlateDecodeData(partial.AlphaSamples), expectedAlpha);
}

// Data that inflates to more than the rows need (trailing junk inside the
// zlib stream) keeps every row: only the bytes beyond the picture are left.
TEST(PngReader, DataLongerThanThePictureKeepsItsRows) {
  const std::string rgba = PngFixture("rgba8.png");
  std::string header;
  for (const PngChunk& chunk : SplitChunks(rgba)) {
    if (chunk.type == "IHDR") header = chunk.data;
  }
  const std::string rows = FlateDecodeData(IdatData(rgba));
  // The padding alone far exceeds the 11 x 53 = 583 bytes of rows.
  const std::string padded = rows + std::string(100000, '\x07');
  const TPNGReader reader = Read(kPngSignature + Chunk("IHDR", header) + Chunk("IDAT", FlateEncode(padded)) +
                                 Chunk("IEND", ""));
  const TPNGReader plain = Read(kPngSignature + Chunk("IHDR", header) + Chunk("IDAT", FlateEncode(rows)) +
                                Chunk("IEND", ""));
  ASSERT_FALSE(reader.ColourSamples.empty());
  EXPECT_EQ(FlateDecodeData(reader.ColourSamples), FlateDecodeData(plain.ColourSamples));
  EXPECT_EQ(FlateDecodeData(reader.AlphaSamples), FlateDecodeData(plain.AlphaSamples));
}

// IDAT data split over several chunks, with ancillary chunks around them
// and a chunk after IEND, reads as one stream.
TEST(PngReader, DataSpreadOverChunks) {
  for (const char* name : {"rgb8.png", "rgba8_interlaced.png"}) {
    SCOPED_TRACE(name);
    const std::string file = PngFixture(name);
    const std::string idat = IdatData(file);
    std::vector<PngChunk> chunks;
    for (const PngChunk& chunk : SplitChunks(file)) {
      // The rebuilt list drops the original IDAT. Just before IEND it inserts a tEXt chunk, the
      // data in 37-byte IDAT pieces and a pHYs chunk, and one more IDAT follows IEND.
      if (chunk.type == "IDAT") continue;
      if (chunk.type == "IEND") {
        chunks.push_back({"tEXt", std::string("Comment\0before the data", 24)});
        for (std::size_t at = 0; at < idat.size(); at += 37) chunks.push_back({"IDAT", idat.substr(at, 37)});
        chunks.push_back({"pHYs", std::string(9, '\1')});
      }
      chunks.push_back(chunk);
    }
    chunks.push_back({"IDAT", "after the end"});
    const TPNGReader split = Read(pngtests::JoinChunks(chunks));
    const TPNGReader whole = Read(file);
    // Matching the original data shows that the pieces were joined in order and the IDAT after
    // IEND was ignored.
    EXPECT_EQ(split.CompressedData, idat);
    EXPECT_EQ(split.ColourSamples, whole.ColourSamples);
    EXPECT_EQ(split.AlphaSamples, whole.AlphaSamples);
  }
}

TEST(PngReader, HostileLengthsCostOnlyTheBytesPresent) {
  // Chunks claiming 4 GB: the reader takes what is there and stops.
  const std::string start = kPngSignature + Chunk("IHDR", Header(3, 2, 8, 3));
  // The claimed length 0xFFFFFFF0 is far beyond the few bytes that follow each chunk type.
  const std::string huge = pngtests::BigEndian32(0xFFFFFFF0u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"PLTE", start + huge + "PLTE" + "\x01\x02\x03\x04\x05\x06\x07"},
      {"tRNS", start + Chunk("PLTE", "abcdef") + huge + "tRNS" + std::string("\x00\x80", 2)},
      {"IDAT", start + huge + "IDAT" + FlateEncode(std::string("\x00\x00\x01\x02\x00\x01\x01\x00", 8))},
      {"iCCP", start + huge + "iCCP" + std::string("name\0\0xyz", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TPNGReader reader = Read(c.bytes);
    // Each case has well under 64 bytes after the header, so this bounds the buffers by what was
    // actually present.
    EXPECT_LE(reader.PaletteBytes.size() + reader.CompressedData.size() + reader.IccProfileData.size(), 64u);
    EXPECT_LE(reader.AlphaTable.size(), 256u);
  }
  // Seven PLTE bytes make two whole entries; the seventh byte is dropped.
  EXPECT_EQ(Read(cases[0].bytes).PaletteEntries, 2);
  // Entries without a tRNS byte read as opaque FF.
  EXPECT_EQ(Read(cases[1].bytes).AlphaTable.substr(0, 3), std::string("\x00\x80\xFF", 3));
  // The profile is the bytes after the name, its zero and the method byte, kept uncompressed as
  // found.
  EXPECT_EQ(Read(cases[3].bytes).IccProfileData, "xyz");

  // A header that asks for a picture far larger than the data: decoding is
  // refused before any plane is made.
  const std::string large = kPngSignature + Chunk("IHDR", Header(30000, 30000, 16, 6)) +
                            Chunk("IDAT", FlateEncode(std::string(100, '\0'))) + Chunk("IEND", "");
  const TPNGReader reader = Read(large);
  EXPECT_TRUE(reader.ColourSamples.empty());
  EXPECT_TRUE(reader.AlphaSamples.empty());
}

TEST(PngReader, PaletteTransparencyCoversTheTable) {
  // Palette 4 entries, tRNS for the first two: 0 is transparent, 1 half,
  // 2 and 3 opaque.
  const std::string rows("\x00\x00\x01\x02\x00\x03\x02\x01", 8);
  const std::string file = kPngSignature + Chunk("IHDR", Header(3, 2, 8, 3)) +
                           Chunk("PLTE", std::string(12, '\x7F')) + Chunk("tRNS", std::string("\x00\x80", 2)) +
                           Chunk("IDAT", FlateEncode(rows)) + Chunk("IEND", "");
  const TPNGReader reader = Read(file);
  // The colour data is still handed on unchanged, while the alpha plane is built from the indexes.
  EXPECT_TRUE(reader.PassThrough);
  EXPECT_EQ(reader.AlphaDepth, 8u);
  // The rows are filter 0 with indexes 0, 1, 2, then filter 0 with indexes 3, 2, 1, giving alpha
  // 00 80 FF and FF FF 80.
  EXPECT_EQ(FlateDecodeData(reader.AlphaSamples), std::string("\x00\x80\xFF\xFF\xFF\x80", 6));

  // Single-colour transparency of grey and RGB pictures makes no mask.
  const std::string grey = kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) +
                           Chunk("tRNS", std::string("\x00\x10", 2)) + Chunk("IDAT", FlateEncode(kGreyRows));
  EXPECT_TRUE(Read(grey).AlphaSamples.empty());
  EXPECT_FALSE(Read(grey).ColourSamples.empty());
}

TEST(PngReader, IccProfileFromTheChunk) {
  struct Case {
    const char* what;
    std::string data;
    std::string profile;
  };
  // Names of 1 to 79 bytes are parsed, and an empty name is accepted too. Past 79 bytes no name is
  // found and the whole chunk data is kept. With no zero byte, or a method other than 0, nothing
  // is kept.
  const Case cases[] = {
      {"name, separator, method 0", std::string("sRGB\0\0PROFILE", 13), "PROFILE"},
      {"empty name", std::string("\0\0PROFILE", 9), "PROFILE"},
      {"compression method other than 0", std::string("sRGB\0\1PROFILE", 13), ""},
      {"no zero byte at all", "sRGBPROFILE", ""},
      {"name of 79 bytes", std::string(79, 'n') + std::string("\0\0P", 3), "P"},
      {"name longer than 79 bytes: kept whole", std::string(80, 'n') + std::string("\0\0P", 3),
       std::string(80, 'n') + std::string("\0\0P", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = kPngSignature + Chunk("IHDR", Header(3, 2, 8, 0)) + Chunk("iCCP", c.data) +
                             Chunk("IDAT", FlateEncode(kGreyRows)) + Chunk("IEND", "");
    EXPECT_EQ(Read(file).IccProfileData, c.profile);
  }
}

TEST(PngReader, PaletteText) {
  TPNGReader reader;
  reader.PaletteBytes = std::string("\xFF\x00\x0A\x01\xb2\x7f", 6);
  reader.PaletteEntries = 2;
  // These are the PDF Indexed colour space operands: the base space, the highest index (entries
  // minus 1) and the table as upper-case hex.
  EXPECT_EQ(reader.PaletteText(), "/DeviceRGB 1<FF000A01B27F>");
  const TPNGReader fromFile = Read(PngFixture("palette8.png"));
  // Three bytes per entry, matching libpng's palette.
  EXPECT_EQ(fromFile.PaletteEntries * 3, static_cast<int>(fromFile.PaletteBytes.size()));
  EXPECT_EQ(fromFile.PaletteBytes, DecodeWithLibpng(PngFixture("palette8.png")).palette);
}

}  // namespace
}  // namespace pdf
