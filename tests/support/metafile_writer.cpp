/*
 * Builds metafile test fixtures as little-endian byte strings. Each writer appends records to a
 * private buffer as its methods are called, in call order. Alongside the records it keeps what its
 * header needs: the largest WMF record in words, or the EMF record count. Finish is const and can
 * be called at any point and more than once; it puts the headers in front and the end-of-file
 * record after. DibInfo24 and DibBits24 build the bitmap parts that the DIB-carrying records
 * embed.
 */
#include "tests/support/metafile_writer.h"

#include <cstring>

namespace testsupport {
namespace {

// Writes the low byte first, so 0x1234 becomes 0x34, 0x12.
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// Writes the low half first, so the whole value is little-endian: 0x9AC6CDD7 becomes D7 CD C6 9A.
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Copies the float's IEEE bits rather than converting the value, then writes them as a 32-bit
// value.
void PutFloat(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

// Overwrites the four bytes at `at` in place; used to patch the EMF header's byte count once the
// file length is known.
void Set32(std::string& out, std::size_t at, std::uint32_t value) {
  std::string bytes;
  Put32(bytes, value);
  out.replace(at, 4, bytes);
}

}  // namespace

// A positive height marks the rows as bottom-up. The six zero values are compression (none), image
// size, the two resolutions and the two colour counts, which makes 40 bytes in all.
std::string DibInfo24(int width, int height) {
  std::string info;
  Put32(info, 40);
  Put32(info, static_cast<std::uint32_t>(width));
  Put32(info, static_cast<std::uint32_t>(height));
  Put16(info, 1);
  Put16(info, 24);
  for (int i = 0; i < 6; ++i) Put32(info, 0);
  return info;
}

// Rows are emitted from the last to the first, so the stored order is bottom-up while `colours` is
// read top-down; `colours` must hold at least width × height entries.
std::string DibBits24(int width, int height, const std::vector<std::uint32_t>& colours) {
  std::string bits;
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = colours[static_cast<std::size_t>(row * width + x)];
      line.push_back(static_cast<char>((colour >> 16) & 0xFF));  // blue
      line.push_back(static_cast<char>((colour >> 8) & 0xFF));   // green
      line.push_back(static_cast<char>(colour & 0xFF));          // red
    }
    // Each row is padded to a multiple of four bytes: width 3 gives 9 bytes, padded to 12.
    line.resize((line.size() + 3) / 4 * 4, '\0');
    bits += line;
  }
  return bits;
}

WmfWriter::WmfWriter(int left, int top, int right, int bottom, int unitsPerInch, int objects)
    : FBox{left, top, right, bottom}, FUnitsPerInch(unitsPerInch), FObjects(objects) {}

// The size counts 16-bit words: two for the size itself, one for the function, then the
// parameters. SetMapMode therefore makes a 4-word record.
WmfWriter& WmfWriter::Record(std::uint16_t function, const std::vector<std::uint16_t>& words) {
  const auto size = static_cast<std::uint32_t>(3 + words.size());
  Put32(FRecords, size);
  Put16(FRecords, function);
  for (std::uint16_t word : words) Put16(FRecords, word);
  // FLargestRecord starts at 3, the size of the end-of-file record that Finish appends.
  if (size > FLargestRecord) FLargestRecord = size;
  return *this;
}

// Writes the count first, then x and y for each point, each cut to 16 bits by W.
std::vector<std::uint16_t> WmfWriter::Counted(const MetaPoints& points) {
  std::vector<std::uint16_t> words{W(static_cast<int>(points.size()))};
  for (const auto& [x, y] : points) {
    words.push_back(W(x));
    words.push_back(W(y));
  }
  return words;
}

// Every polygon's point count comes before any point, followed by the points of all polygons in
// order.
WmfWriter& WmfWriter::PolyPolygon(const std::vector<MetaPoints>& polygons) {
  std::vector<std::uint16_t> words{W(static_cast<int>(polygons.size()))};
  for (const MetaPoints& polygon : polygons) words.push_back(W(static_cast<int>(polygon.size())));
  for (const MetaPoints& polygon : polygons) {
    for (const auto& [x, y] : polygon) {
      words.push_back(W(x));
      words.push_back(W(y));
    }
  }
  return Record(0x0538, words);
}

// The string is taken by value so an odd-length one can be padded: "abc" becomes 'a' | 'b' << 8,
// then 'c' | 0.
std::vector<std::uint16_t> WmfWriter::WordsOf(std::string bytes) {
  if (bytes.size() % 2 != 0) bytes.push_back('\0');
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    words.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return words;
}

// Five 16-bit words come first: height, width 0, escapement, orientation equal to escapement, and
// weight. Then come eight bytes: italic, underline, strike-out, character set and four zeros. The
// face is cut to 31 bytes and zero-padded to 32, so it always ends in a zero; that gives 50 bytes,
// or 25 words.
WmfWriter& WmfWriter::CreateFont(int height, int escapement, int weight, bool italic, int charset,
                                 const std::string& face) {
  std::string bytes;
  for (int value : {height, 0, escapement, escapement, weight}) Put16(bytes, W(value));
  for (int value : {italic ? 1 : 0, 0, 0, charset, 0, 0, 0, 0}) bytes.push_back(static_cast<char>(value));
  std::string name = face.substr(0, 31);
  name.resize(32, '\0');
  return Record(0x02FB, WordsOf(bytes + name));
}

// Writes the length, then the string padded to whole words, then y before x.
WmfWriter& WmfWriter::TextOut(int x, int y, const std::string& text) {
  std::vector<std::uint16_t> words{W(static_cast<int>(text.size()))};
  for (std::uint16_t word : WordsOf(text)) words.push_back(word);
  words.push_back(W(y));
  words.push_back(W(x));
  return Record(0x0521, words);
}

// Fields run y, x, length and options, then the rectangle only if the caller passes one, then the
// string and the advances. Nothing here ties the rectangle to the options.
WmfWriter& WmfWriter::ExtTextOut(int x, int y, const std::string& text, const std::vector<int>& dx, int options,
                                 const std::vector<int>& rectangle) {
  std::vector<std::uint16_t> words{W(y), W(x), W(static_cast<int>(text.size())), W(options)};
  for (int side : rectangle) words.push_back(W(side));
  for (std::uint16_t word : WordsOf(text)) words.push_back(word);
  for (int advance : dx) words.push_back(W(advance));
  return Record(0x0A32, words);
}

// Parameters run in reverse. First comes raster operation 0x00CC0020 (low word first) and a zero
// colour-usage word. Then come the source height, width, y and x, then the same four for the
// destination, with the DIB words last.
WmfWriter& WmfWriter::StretchDib(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const std::string& dib) {
  std::vector<std::uint16_t> words{Lo(0x00CC0020), Hi(0x00CC0020), 0, W(sh), W(sw), W(sy), W(sx), W(h), W(w), W(y), W(x)};
  for (std::uint16_t word : WordsOf(dib)) words.push_back(word);
  return Record(0x0F43, words);
}

// Same order as StretchDib, but with no colour-usage word and no source size.
WmfWriter& WmfWriter::DibBitBlt(int x, int y, int w, int h, int sx, int sy, const std::string& dib) {
  std::vector<std::uint16_t> words{Lo(0x00CC0020), Hi(0x00CC0020), W(sy), W(sx), W(h), W(w), W(y), W(x)};
  for (std::uint16_t word : WordsOf(dib)) words.push_back(word);
  return Record(0x0940, words);
}

// The placeable header is 22 bytes. The 18-byte standard header follows, holding the file size in
// words, the object count and the largest record.
std::string WmfWriter::Finish() const {
  std::string file;
  // Placeable header: key, handle, box, units per inch, reserved, checksum
  // (the exclusive-or of the ten words before it).
  Put32(file, 0x9AC6CDD7);
  Put16(file, 0);
  for (int side : FBox) Put16(file, W(side));
  Put16(file, W(FUnitsPerInch));
  Put32(file, 0);
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < 20; at += 2) {
    sum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(file[at]) | (static_cast<std::uint8_t>(file[at + 1]) << 8));
  }
  Put16(file, sum);

  // The end-of-file record: a size of 3 words and function 0.
  const std::string end = std::string("\x03\x00\x00\x00\x00\x00", 6);
  // The size starts at the standard header and leaves out the 22-byte placeable header. With one
  // SetMapMode record (8 bytes), this gives (18 + 8 + 6) / 2 = 16 words.
  const auto words = static_cast<std::uint32_t>((18 + FRecords.size() + end.size()) / 2);
  Put16(file, 1);       // in memory
  Put16(file, 9);       // header words
  Put16(file, 0x0300);  // version
  Put32(file, words);
  Put16(file, W(FObjects));
  Put32(file, FLargestRecord);
  Put16(file, 0);
  return file + FRecords + end;
}

EmfWriter::EmfWriter(int frameLeft, int frameTop, int frameRight, int frameBottom, int devicePixelsX,
                     int devicePixelsY, int deviceMmX, int deviceMmY, int handles)
    : FFrame{frameLeft, frameTop, frameRight, frameBottom},
      FDevice{devicePixelsX, devicePixelsY},
      FMillimetres{deviceMmX, deviceMmY},
      FHandles(handles) {}

// The size written covers the whole record: 8 bytes of type and size plus the payload. Payloads
// are kept to whole 32-bit words, as PolyDraw does by padding. The count feeds the header that
// Finish writes.
EmfWriter& EmfWriter::Record(std::uint32_t type, const std::string& payload) {
  Put32(FRecords, type);
  Put32(FRecords, static_cast<std::uint32_t>(8 + payload.size()));
  FRecords += payload;
  ++FRecordCount;
  return *this;
}

// Each value is cut to its low 32 bits, so the int64 list can carry negative ints, colours, and
// stock-object numbers with the top bit set (0x80000000 | n).
EmfWriter& EmfWriter::Values(std::uint32_t type, std::initializer_list<std::int64_t> values) {
  std::string payload;
  for (std::int64_t value : values) Put32(payload, static_cast<std::uint32_t>(value));
  return Record(type, payload);
}

EmfWriter& EmfWriter::SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
  std::string payload;
  for (float value : {m11, m12, m21, m22, dx, dy}) PutFloat(payload, value);
  return Record(35, payload);
}

// Writes the same six floats as SetWorldTransform, followed by the combine mode.
EmfWriter& EmfWriter::ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy, int mode) {
  std::string payload;
  for (float value : {m11, m12, m21, m22, dx, dy}) PutFloat(payload, value);
  Put32(payload, static_cast<std::uint32_t>(mode));
  return Record(36, payload);
}

// After 16 bytes of bounds come destination x and y, then source x, y, width and height. Next are
// the header's and bits' offsets and sizes, then usage and raster operation (24 bytes). The
// destination size comes last.
EmfWriter& EmfWriter::StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                                    const std::string& info, const std::string& bits) {
  // The fixed part is 80 bytes; the header and the bits follow it.
  std::string payload(16, '\0');
  for (int value : {x, y, sx, sy, sw, sh}) Put32(payload, static_cast<std::uint32_t>(value));
  Put32(payload, 80);
  Put32(payload, static_cast<std::uint32_t>(info.size()));
  Put32(payload, static_cast<std::uint32_t>(80 + info.size()));
  Put32(payload, static_cast<std::uint32_t>(bits.size()));
  Put32(payload, 0);           // RGB colours
  Put32(payload, 0x00CC0020);  // source copy
  Put32(payload, static_cast<std::uint32_t>(w));
  Put32(payload, static_cast<std::uint32_t>(h));
  return Record(81, payload + info + bits);
}

// Writes bounds, destination and raster operation, then zeros up to a 92-byte payload (a 100-byte
// record). The source point, transform, background colour, usage and every bitmap offset and size
// are zero.
EmfWriter& EmfWriter::BitBlt(int x, int y, int w, int h, std::uint32_t rop) {
  std::string payload(16, '\0');
  for (int value : {x, y, w, h}) Put32(payload, static_cast<std::uint32_t>(value));
  Put32(payload, rop);
  payload.resize(92, '\0');  // source point, transform, colour, usage, no bitmap
  return Record(76, payload);
}

// The fixed part holds 16 bytes of bounds, 16 of destination, 4 of raster operation, 8 of source
// point and 24 of identity transform. Then come 4 of background, 4 of usage and 16 for the two
// offset-size pairs. That is 92 bytes, plus 8 for type and size, hence the header at offset 100.
EmfWriter& EmfWriter::BitBltDib(int x, int y, int w, int h, int sx, int sy, const std::string& info,
                                const std::string& bits) {
  std::string payload(16, '\0');
  for (int value : {x, y, w, h}) Put32(payload, static_cast<std::uint32_t>(value));
  Put32(payload, 0x00CC0020);
  Put32(payload, static_cast<std::uint32_t>(sx));
  Put32(payload, static_cast<std::uint32_t>(sy));
  for (float value : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(payload, value);
  Put32(payload, 0);  // background colour
  Put32(payload, 0);  // RGB colours
  Put32(payload, 100);
  Put32(payload, static_cast<std::uint32_t>(info.size()));
  Put32(payload, static_cast<std::uint32_t>(100 + info.size()));
  Put32(payload, static_cast<std::uint32_t>(bits.size()));
  return Record(76, payload + info + bits);
}

// Writes the index and usage 0, then the header at offset 32 (8 bytes of type and size plus 24 of
// fields) with the bits right after it.
EmfWriter& EmfWriter::CreateDibPatternBrush(int index, const std::string& info, const std::string& bits) {
  std::string payload;
  for (std::size_t value : {std::size_t(index), std::size_t{0}, std::size_t{32}, info.size(), 32 + info.size(), bits.size()}) {
    Put32(payload, static_cast<std::uint32_t>(value));
  }
  return Record(94, payload + info + bits);
}

EmfWriter& EmfWriter::SetMiterLimit(float limit) {
  std::string payload;
  PutFloat(payload, limit);
  return Record(58, payload);
}

// Writes bounds, the count, the 32-bit points, one byte per entry of `types`, then padding to a
// whole word. Three points and types make 16 + 4 + 24 + 3 = 47 bytes, padded to 48.
EmfWriter& EmfWriter::PolyDraw(const MetaPoints& points, const std::vector<std::uint8_t>& types) {
  std::string payload(16, '\0');
  Put32(payload, static_cast<std::uint32_t>(points.size()));
  for (const auto& [x, y] : points) {
    Put32(payload, static_cast<std::uint32_t>(x));
    Put32(payload, static_cast<std::uint32_t>(y));
  }
  for (std::uint8_t type : types) payload.push_back(static_cast<char>(type));
  payload.resize((payload.size() + 3) / 4 * 4, '\0');
  return Record(56, payload);
}

// Writes the centre and radius as 32-bit values, then the start and sweep angles as floats.
EmfWriter& EmfWriter::AngleArc(int x, int y, int radius, float start, float sweep) {
  std::string payload;
  for (int value : {x, y, radius}) Put32(payload, static_cast<std::uint32_t>(value));
  PutFloat(payload, start);
  PutFloat(payload, sweep);
  return Record(41, payload);
}

// With rectangles, the region data is a 32-byte header (size 32, type 1, the count, 16 bytes per
// rectangle, zero bounds) followed by each rectangle's values as 32-bit words. With none, the
// region size is 0 and only size and mode are written.
EmfWriter& EmfWriter::ExtSelectClipRgn(int mode, const std::vector<std::vector<int>>& rectangles) {
  std::string region;
  if (!rectangles.empty()) {
    Put32(region, 32);
    Put32(region, 1);  // rectangles
    Put32(region, static_cast<std::uint32_t>(rectangles.size()));
    Put32(region, static_cast<std::uint32_t>(rectangles.size() * 16));
    region.append(16, '\0');  // bounds
    for (const std::vector<int>& rectangle : rectangles) {
      for (int side : rectangle) Put32(region, static_cast<std::uint32_t>(side));
    }
  }
  std::string payload;
  Put32(payload, static_cast<std::uint32_t>(region.size()));
  Put32(payload, static_cast<std::uint32_t>(mode));
  return Record(75, payload + region);
}

// Types 85 and above take 16-bit points, each cut to its low 16 bits; lower types take 32-bit
// points. The count written is the number of points.
EmfWriter& EmfWriter::Poly(std::uint32_t type, const MetaPoints& points) {
  const bool small = type >= 85;
  std::string payload(16, '\0');  // bounds, which readers recompute
  Put32(payload, static_cast<std::uint32_t>(points.size()));
  for (const auto& [x, y] : points) {
    if (small) {
      Put16(payload, static_cast<std::uint16_t>(x));
      Put16(payload, static_cast<std::uint16_t>(y));
    } else {
      Put32(payload, static_cast<std::uint32_t>(x));
      Put32(payload, static_cast<std::uint32_t>(y));
    }
  }
  return Record(type, payload);
}

// Writes the polygon count, the total point count, each polygon's count, then all the points. The
// same 16-bit rule from type 85 applies as in Poly.
EmfWriter& EmfWriter::PolyPoly(std::uint32_t type, const std::vector<MetaPoints>& polygons) {
  const bool small = type >= 85;
  std::string payload(16, '\0');
  std::uint32_t total = 0;
  for (const MetaPoints& polygon : polygons) total += static_cast<std::uint32_t>(polygon.size());
  Put32(payload, static_cast<std::uint32_t>(polygons.size()));
  Put32(payload, total);
  for (const MetaPoints& polygon : polygons) Put32(payload, static_cast<std::uint32_t>(polygon.size()));
  for (const MetaPoints& polygon : polygons) {
    for (const auto& [x, y] : polygon) {
      if (small) {
        Put16(payload, static_cast<std::uint16_t>(x));
        Put16(payload, static_cast<std::uint16_t>(y));
      } else {
        Put32(payload, static_cast<std::uint32_t>(x));
        Put32(payload, static_cast<std::uint32_t>(y));
      }
    }
  }
  return Record(type, payload);
}

// Follows WMF's logical font, but with the index first and 32-bit height, width 0, escapement,
// orientation and weight. The face is 32 UTF-16 units with at most 31 taken from `face`, so the
// last unit is always zero.
EmfWriter& EmfWriter::CreateFont(int index, int height, int escapement, int weight, bool italic, int charset,
                                 const std::u16string& face) {
  std::string payload;
  for (int value : {index, height, 0, escapement, escapement, weight}) Put32(payload, static_cast<std::uint32_t>(value));
  for (int value : {italic ? 1 : 0, 0, 0, charset, 0, 0, 0, 0}) payload.push_back(static_cast<char>(value));
  for (std::size_t i = 0; i < 32; ++i) Put16(payload, i < face.size() && i < 31 ? face[i] : 0);
  return Record(82, payload);
}

// dxAt pads the string to whole 32-bit words: "abc" takes 6 bytes, padded to 8, so the advances
// start at 84. The payload lacks the 8 bytes of type and size that Record adds, hence the resize
// to dxAt - 8. This holds only when `rectangle` has four values.
EmfWriter& EmfWriter::ExtTextOutW(int x, int y, const std::u16string& text, const std::vector<int>& dx, int options,
                                  const std::vector<int>& rectangle) {
  // Offsets count from the record's start: the fixed part is 76 bytes.
  const std::size_t stringAt = 76;
  const std::size_t dxAt = stringAt + (text.size() * 2 + 3) / 4 * 4;
  std::string payload(16, '\0');  // bounds
  Put32(payload, 1);              // compatible graphics mode
  PutFloat(payload, 1);
  PutFloat(payload, 1);
  Put32(payload, static_cast<std::uint32_t>(x));
  Put32(payload, static_cast<std::uint32_t>(y));
  Put32(payload, static_cast<std::uint32_t>(text.size()));
  Put32(payload, static_cast<std::uint32_t>(stringAt));
  Put32(payload, static_cast<std::uint32_t>(options));
  for (int side : rectangle) Put32(payload, static_cast<std::uint32_t>(side));
  // With no advances, the advance offset is written as 0.
  Put32(payload, dx.empty() ? 0u : static_cast<std::uint32_t>(dxAt));
  for (char16_t unit : text) Put16(payload, unit);
  payload.resize(dxAt - 8, '\0');
  for (int advance : dx) Put32(payload, static_cast<std::uint32_t>(advance));
  return Record(84, payload);
}

// The end-of-file record is 20 bytes: type 14, its size, no palette entries, palette offset 16,
// and the size again as its last word.
std::string EmfWriter::Finish() const {
  std::string eof;
  Put32(eof, 14);
  Put32(eof, 20);
  Put32(eof, 0);   // palette entries
  Put32(eof, 16);  // offset of the palette
  Put32(eof, 20);  // last word: the record's size again

  std::string header;
  Put32(header, 1);
  Put32(header, 88);
  // Bounds in device pixels: the frame converted by the reference device.
  const auto pixels = [&](int hmm, int axis) {
    // The product is taken in 64 bits before dividing. A frame edge of 2000 (20 mm) on a
    // 1024-pixel, 320-mm device gives 2000 × 1024 / 32000 = 64.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(hmm) * FDevice[axis] / (FMillimetres[axis] * 100));
  };
  Put32(header, pixels(FFrame[0], 0));
  Put32(header, pixels(FFrame[1], 1));
  Put32(header, pixels(FFrame[2], 0));
  Put32(header, pixels(FFrame[3], 1));
  for (std::int32_t side : FFrame) Put32(header, static_cast<std::uint32_t>(side));
  Put32(header, 0x464D4520);  // " EMF"
  Put32(header, 0x10000);     // version
  Put32(header, 0);           // bytes, set below
  // The count includes the header record and the end-of-file record.
  Put32(header, FRecordCount + 2);
  Put16(header, static_cast<std::uint16_t>(FHandles));
  Put16(header, 0);
  Put32(header, 0);  // no description
  Put32(header, 0);
  Put32(header, 0);  // no palette
  Put32(header, static_cast<std::uint32_t>(FDevice[0]));
  Put32(header, static_cast<std::uint32_t>(FDevice[1]));
  Put32(header, static_cast<std::uint32_t>(FMillimetres[0]));
  Put32(header, static_cast<std::uint32_t>(FMillimetres[1]));
  std::string file = header + FRecords + eof;
  // The total byte count sits at offset 48: after 8 bytes of type and size, 16 of bounds, 16 of
  // frame, the signature and the version.
  Set32(file, 48, static_cast<std::uint32_t>(file.size()));
  return file;
}

}  // namespace testsupport
