/*
 * Reads WMF files (with the 22-byte placeable header) and EMF files and replays each record into a
 * TMetafilePlayer, which fills in a TMetafilePicture. ReadMetafile picks the reader by detected
 * format. Each reader checks the header, sets the picture's size and device units per inch, sizes
 * the player's object table, then walks the records by their stated lengths until the end-of-file
 * record or the end of the data. Per-record functions check minimum lengths, decode fields through
 * TFields and TWmfRecord and call the matching player method. A short record, a bad length, too
 * many records or a player overflow fails the whole read.
 */
#include "pdf/images/metafile_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/images/bmp_reader.h"
#include "pdf/images/image_format.h"
#include "pdf/images/metafile_player.h"

namespace pdf {
namespace {

// Little-endian fields of one record's bytes. Reads beyond the bytes give
// 0; the record handlers check their lengths first with Has.
class TFields {
 public:
  // Holds a view, so the bytes must outlive the object; every caller here builds it from a view
  // into the file being read.
  explicit TFields(std::string_view bytes) : FBytes(bytes) {}
  std::size_t Size() const { return FBytes.size(); }
  // Callers pass an end offset, so Has(28) means bytes 0 to 27 are present.
  bool Has(std::size_t count) const { return count <= FBytes.size(); }
  std::uint8_t U8(std::size_t at) const { return at < FBytes.size() ? static_cast<std::uint8_t>(FBytes[at]) : 0; }
  // Low byte first: bytes 0x34, 0x12 give 0x1234. A field straddling the end gets zeros for its
  // missing bytes instead of failing.
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(U8(at) | (U8(at + 1) << 8)); }
  // Two's complement reinterpretation: 0xFFFF reads as -1.
  std::int16_t S16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  // Built from two 16-bit halves, low half first.
  std::uint32_t U32(std::size_t at) const { return U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16); }
  std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  // memcpy copies the bit pattern unchanged; a static_cast would convert the integer's value
  // instead.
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
char32_t FromCodePage1252(std::uint8_t byte) {
  // The 32 entries cover bytes 0x80 to 0x9F in order; bytes outside that range never index it.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  // Below 0x80 and from 0xA0 on, the byte value is already the code point, so it is returned as it
  // is.
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// One character per byte, so the result has exactly bytes.size() characters; no byte is dropped.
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
    // A high surrogate followed by a low one joins: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600, and i then skips the low unit.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      // Characters outside the surrogate range and unpaired surrogates keep their own values.
      text.push_back(unit);
    }
  }
  return text;
}

// Compared with a font's character-set byte to set TMetaFont::Symbol, in both WMF and EMF fonts.
constexpr std::uint8_t kSymbolCharset = 2;

// A face name: up to 32 characters, ending at the first zero.
template <typename Read>
std::u16string FaceName(Read read) {
  std::u16string name;
  // The 32-unit limit bounds the read even when no zero is found; read gets indices 0 to 31 and
  // maps each to its position in the record.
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
bool DecodeDib(std::string_view info, std::string_view bits, TDIBitmap& bitmap) {
  // Below 12 bytes even the smallest header's size and dimensions are missing, so no file is
  // built.
  if (info.size() < 12) return false;
  // The 14-byte file header: signature, total file size, a zero reserved field, then the offset of
  // the bits.
  std::string file = "BM";
  // Writes the low byte first, as the file header's fields are little-endian.
  const auto put32 = [&file](std::size_t value) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // Example: a 40-byte header and 1000 bytes of bits give a file size of 1054 here and a bits
  // offset of 54 below.
  put32(14 + info.size() + bits.size());
  put32(0);
  put32(14 + info.size());
  file.append(info);
  file.append(bits);
  // ReadBmp decides whether header and bits can be read; its result passes straight to the caller.
  return ReadBmp(file, bitmap);
}

// The size of a packed DIB's information header with its masks and colour
// table; 0 when the header is not one we know or the DIB is too short.
std::size_t PackedDibInfoSize(std::string_view dib) {
  const TFields f(dib);
  // The first field of any DIB header is its own size, which selects the 12-byte core layout or
  // the 40 to 124-byte layouts.
  const std::uint32_t header = f.U32(0);
  // Summed in 64 bits so a used-colour count up to 2^32 − 1, times 4, cannot wrap before the
  // comparison with the DIB's size.
  std::uint64_t size = 0;
  if (header == 12) {
    const std::uint16_t bits = f.U16(10);
    // Core headers use 3-byte colour entries: 4 bits per pixel gives 12 + 16 × 3 = 60. Above 8
    // bits there is no table.
    size = 12 + (bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0);
  } else if (header >= 40 && header <= 124) {
    const std::uint16_t bits = f.U16(14);
    const std::uint32_t compression = f.U32(16), used = f.U32(32);
    // A nonzero used-colour count wins; otherwise 8 or fewer bits mean a full table. Example: 8
    // bits with no count gives 40 + 256 × 4 = 1064.
    const std::uint64_t colours = used != 0 ? used : bits <= 8 ? std::uint64_t{1} << bits : 0;
    // Masks are added only for the 40-byte header, 12 or 16 bytes by compression value; longer
    // headers count only header and colours.
    const std::uint64_t masks = header == 40 && compression == 3 ? 12 : header == 40 && compression == 6 ? 16 : 0;
    size = header + masks + colours * 4;
  }
  // Zero means an unknown header or a table longer than the DIB; a size that passes may still
  // leave no bits, which DecodeDib hands on to ReadBmp.
  return size != 0 && size <= dib.size() ? static_cast<std::size_t>(size) : 0;
}

// The height a DIB's header gives: positive for rows stored bottom-up.
std::int32_t DibHeight(std::string_view info) {
  const TFields f(info);
  // The core header stores the height as an unsigned 16-bit word at offset 6, so it is never
  // negative there; the longer headers store a signed 32-bit value at 8.
  return f.U32(0) == 12 ? f.U16(6) : f.S32(8);
}

// Source rows counted from the bottom of a bottom-up DIB, as the
// stretching records count them, turned into rows from the top.
std::int64_t SourceTop(std::string_view info, std::int64_t y, std::int64_t height) {
  const std::int32_t rows = DibHeight(info);
  // Example: a bottom-up DIB of 100 rows with y 10 and height 20 gives top row 100 − 10 − 20 = 70.
  // A top-down DIB (negative height) keeps y as given.
  return rows > 0 ? rows - y - height : y;
}

// ---------------------------------------------------------------- WMF

constexpr std::size_t kPlaceableHeaderSize = 22;
// Bytes of the standard header that follows the placeable one.
constexpr std::size_t kWmfHeaderSize = 18;
// The standard header gives its own size in words; ReadWmf rejects any other value.
constexpr std::uint16_t kWmfHeaderWords = 9;

// Record functions.
enum : std::uint16_t {
  // Ends playback in ReadWmf; every value here is matched against a record's function word.
  kWmfEof = 0x0000,
  kWmfSaveDC = 0x001E,
  kWmfCreatePalette = 0x00F7,
  kWmfSetMapMode = 0x0103,
  kWmfSetPolyFillMode = 0x0106,
  kWmfRestoreDC = 0x0127,
  kWmfSetTextAlign = 0x012E,
  kWmfSetBkColor = 0x0201,
  kWmfSetTextColor = 0x0209,
  kWmfTextOut = 0x0521,
  kWmfExtTextOut = 0x0A32,
  kWmfSelectObject = 0x012D,
  kWmfDibCreatePatternBrush = 0x0142,
  kWmfDeleteObject = 0x01F0,
  kWmfCreatePatternBrush = 0x01F9,
  kWmfSetWindowOrg = 0x020B,
  kWmfSetWindowExt = 0x020C,
  kWmfSetViewportOrg = 0x020D,
  kWmfSetViewportExt = 0x020E,
  kWmfOffsetWindowOrg = 0x020F,
  kWmfOffsetViewportOrg = 0x0211,
  kWmfLineTo = 0x0213,
  kWmfMoveTo = 0x0214,
  kWmfCreatePenIndirect = 0x02FA,
  kWmfCreateFontIndirect = 0x02FB,
  kWmfCreateBrushIndirect = 0x02FC,
  kWmfPolygon = 0x0324,
  kWmfPolyline = 0x0325,
  kWmfScaleWindowExt = 0x0410,
  kWmfScaleViewportExt = 0x0412,
  kWmfEllipse = 0x0418,
  kWmfRectangle = 0x041B,
  kWmfPolyPolygon = 0x0538,
  kWmfExcludeClipRect = 0x0415,
  kWmfPatBlt = 0x061D,
  kWmfSetPixel = 0x041F,
  kWmfDibBitBlt = 0x0940,
  kWmfDibStretchBlt = 0x0B41,
  kWmfStretchDib = 0x0F43,
  kWmfIntersectClipRect = 0x0416,
  kWmfArc = 0x0817,
  kWmfPie = 0x081A,
  kWmfChord = 0x0830,
  kWmfRoundRect = 0x061C,
  kWmfCreateRegion = 0x06FF,
};

// One WMF record's parameters: 16-bit words after the size and function.
class TWmfRecord {
 public:
  // Keeps the raw view as well, for text and bitmaps read at byte offsets rather than word
  // indices.
  explicit TWmfRecord(std::string_view params) : FFields(params), FBytes(params) {}
  std::string_view Bytes() const { return FBytes; }
  // Words are 2 bytes, so HasWords(5) needs 10 bytes.
  bool HasWords(std::size_t count) const { return FFields.Has(count * 2); }
  std::int16_t S(std::size_t word) const { return FFields.S16(word * 2); }
  std::uint16_t U(std::size_t word) const { return FFields.U16(word * 2); }
  TMetaColour Colour(std::size_t word) const { return FFields.Colour(word * 2); }
  // `count` points as x, y word pairs from `word` on; false when the
  // record is too short for them.
  bool Points(std::size_t word, std::size_t count, std::vector<TMetaPoint>& points) const {
    // Example: word 1 and 3 points need 1 + 6 = 7 words, 14 bytes; a shorter record leaves points
    // unchanged.
    if (!HasWords(word + count * 2)) return false;
    points.resize(count);
    // x comes first in these pairs, unlike the y-first single points of other records.
    for (std::size_t i = 0; i < count; ++i) points[i] = {double(S(word + i * 2)), double(S(word + i * 2 + 1))};
    return true;
  }

 private:
  TFields FFields;
  std::string_view FBytes;
};

// Objects of a WMF take the lowest free slot of the table.
void CreateWmfObject(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& record) {
  // Later SelectObject and DeleteObject records name objects by the slot they took, so the slot
  // order here decides what they refer to.
  const std::optional<std::size_t> slot = player.LowestFreeObject();
  // With the table full the object is dropped and the record still counts as played.
  if (!slot) return;
  if (function == kWmfCreatePenIndirect) {
    // Word 0 is the style, word 1 the width (word 2 is not read) and the colour starts at word 3;
    // the last field is the one EMF pens fill from their geometric style bit.
    player.CreatePen(*slot, TMetaPen{record.U(0), double(record.S(1)), record.Colour(3), false});
  } else if (function == kWmfCreateBrushIndirect) {
    // Word 0 is the style; the colour starts at word 1.
    player.CreateBrush(*slot, TMetaBrush{record.U(0), record.Colour(1)});
  } else if (function == kWmfCreatePatternBrush || function == kWmfDibCreatePatternBrush) {
    // Pattern brushes keep only a fixed style value; their bitmap is not read.
    player.CreateBrush(*slot, TMetaBrush{3, {}});
  } else if (function == kWmfCreateFontIndirect) {
    // Height, width, escapement, orientation, weight, then bytes: italic,
    // underline, strike-out, character set, three precisions, pitch and
    // family, and the face name.
    const std::string_view bytes = record.Bytes();
    // Byte access for the fields past the five words, giving 0 beyond the record as TFields does.
    const auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0; };
    TMetaFont font;
    font.Height = record.S(0);
    font.Escapement = record.S(2);
    font.Weight = record.S(4);
    // Byte 10 is italic, byte 13 the character set, byte 17 pitch and family; the face name starts
    // at 18.
    font.Italic = byte(10) != 0;
    font.Symbol = byte(13) == kSymbolCharset;
    // Face bytes go through the code page and are narrowed to 16 bits, which holds every value
    // FromCodePage1252 can return.
    font.Family = FontFamilyOf(FaceName([&](std::size_t i) { return char16_t(FromCodePage1252(byte(18 + i))); }),
                               byte(17));
    player.CreateFont(*slot, font);
  } else {
    // Palettes, regions and any other creating record only occupy a slot, which keeps later slot
    // numbers in step.
    player.CreateOtherObject(*slot);
  }
}

// TextOut: length, the string (padded to a word), y, x.
bool PlayWmfTextOut(TMetafilePlayer& player, const TWmfRecord& r) {
  const std::size_t length = r.U(0);
  // Example: length 5 gives 3 padded words, so the record needs 1 + 3 + 2 = 6 words, with y at
  // word 4 and x at word 5.
  const std::size_t words = (length + 1) / 2;
  if (!r.HasWords(1 + words + 2)) return false;
  // The string starts at byte 2, right after the length word; the check above guarantees all its
  // bytes exist.
  const std::u32string text = FromBytes(r.Bytes().substr(2, length));
  // TextOut gets no advances, zero options and no rectangle.
  player.TextOut({double(r.S(2 + words)), double(r.S(1 + words))}, text, {}, 0, std::nullopt);
  return true;
}

// ExtTextOut: y, x, length, options, the rectangle when the options
// clip or fill, the string (padded to a word), then the advances if the
// record holds them.
bool PlayWmfExtTextOut(TMetafilePlayer& player, const TWmfRecord& r) {
  // Words 0 to 3 are y, x, length and options.
  if (!r.HasWords(4)) return false;
  const std::size_t length = r.U(2);
  const std::uint16_t options = r.U(3);
  std::size_t at = 4;
  std::optional<std::array<double, 4>> rectangle;
  // Either bit of 0x0006 set means four rectangle words precede the string.
  if (options & 0x0006) {
    if (!r.HasWords(at + 4)) return false;
    rectangle = std::array<double, 4>{double(r.S(at)), double(r.S(at + 1)), double(r.S(at + 2)), double(r.S(at + 3))};
    at += 4;
  }
  // A byte test, since the string length is in bytes and may be odd.
  if (r.Bytes().size() < at * 2 + length) return false;
  const std::u32string text = FromBytes(r.Bytes().substr(at * 2, length));
  at += (length + 1) / 2;
  std::vector<double> advances;
  // Advances are read only if all length words fit; otherwise the vector stays empty. Example:
  // length 3 without a rectangle puts the advances at word 6 and needs 9 words.
  if (r.HasWords(at + length)) {
    for (std::size_t i = 0; i < length; ++i) advances.push_back(r.S(at + i));
  }
  // The stored y, x pair is passed as x, y.
  player.TextOut({double(r.S(1)), double(r.S(0))}, text, advances, options, rectangle);
  return true;
}

// The bitmap records: raster operation, source and destination, then a
// packed DIB. The variants without a bitmap draw nothing here.
bool PlayWmfBitmap(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& r) {
  // Parameter words before the packed DIB; the first two (three for StretchDib) are not read here.
  const std::size_t words = function == kWmfStretchDib ? 11 : function == kWmfDibStretchBlt ? 10 : 8;
  if (!r.HasWords(words)) return false;
  // HasWords has already guaranteed words × 2 bytes, so the DIB view starts inside the record.
  const std::string_view dib = r.Bytes().substr(words * 2);
  const std::size_t infoSize = PackedDibInfoSize(dib);
  TDIBitmap bitmap;
  // A DIB that cannot be sized or decoded still returns true, so playback goes on.
  if (infoSize == 0 || !DecodeDib(dib.substr(0, infoSize), dib.substr(infoSize), bitmap)) return true;
  const std::string_view info = dib.substr(0, infoSize);
  switch (function) {
    case kWmfStretchDib:
      // Arguments are the destination x, y, width and height, then the source x, y, width and
      // height, read from the words last to first.
      player.StretchBitmap(std::move(bitmap), r.S(10), r.S(9), r.S(8), r.S(7), r.S(6),
                           SourceTop(info, r.S(5), r.S(3)), r.S(4), r.S(3));
      break;
    case kWmfDibStretchBlt:
      player.StretchBitmap(std::move(bitmap), r.S(9), r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2));
      break;
    default:  // DIB bit-block transfer: the source is as large as the destination
      // Words 5 and 4 serve twice, as the destination width and height and as the source width and
      // height.
      player.StretchBitmap(std::move(bitmap), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(5), r.S(4));
      break;
  }
  return true;
}

// Plays one record; false when its parameters are missing.
bool PlayWmfRecord(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& r) {
  // Parameter words each known record needs.
  std::size_t need = 0;
  // need stays 0 for records with no parameters or whose helpers check their own lengths (text and
  // bitmaps).
  switch (function) {
    case kWmfRestoreDC: case kWmfSetMapMode: case kWmfSetPolyFillMode: case kWmfSelectObject:
    case kWmfDeleteObject: case kWmfPolygon: case kWmfPolyline: case kWmfPolyPolygon: case kWmfSetTextAlign:
    case kWmfTextOut:
      need = 1; break;
    case kWmfSetWindowOrg: case kWmfSetWindowExt: case kWmfSetViewportOrg: case kWmfSetViewportExt:
    case kWmfOffsetWindowOrg: case kWmfOffsetViewportOrg: case kWmfLineTo: case kWmfMoveTo:
    case kWmfSetTextColor: case kWmfSetBkColor:
      need = 2; break;
    case kWmfCreateBrushIndirect: case kWmfScaleWindowExt: case kWmfScaleViewportExt: case kWmfEllipse:
    case kWmfRectangle: case kWmfExcludeClipRect: case kWmfIntersectClipRect: case kWmfSetPixel:
      need = 4; break;
    case kWmfCreatePenIndirect: case kWmfCreateFontIndirect: need = 5; break;
    case kWmfRoundRect: case kWmfPatBlt: need = 6; break;
    case kWmfArc: case kWmfPie: case kWmfChord: need = 8; break;
    default: break;
  }
  // After this check the cases below read their fixed words without testing; a record shorter than
  // its fields fails the whole file.
  if (!r.HasWords(need)) return false;

  std::vector<TMetaPoint> points;
  switch (function) {
    case kWmfSaveDC: player.SaveDC(); break;
    case kWmfRestoreDC: player.RestoreDC(r.S(0)); break;
    case kWmfSetMapMode: player.SetMapMode(r.S(0)); break;
    case kWmfSetPolyFillMode: player.SetPolyFillMode(r.S(0)); break;
    // Points and extents are stored y first.
    case kWmfSetWindowOrg: player.SetWindowOrg(r.S(1), r.S(0)); break;
    case kWmfSetWindowExt: player.SetWindowExt(r.S(1), r.S(0)); break;
    case kWmfSetViewportOrg: player.SetViewportOrg(r.S(1), r.S(0)); break;
    case kWmfSetViewportExt: player.SetViewportExt(r.S(1), r.S(0)); break;
    case kWmfOffsetWindowOrg: player.OffsetWindowOrg(r.S(1), r.S(0)); break;
    case kWmfOffsetViewportOrg: player.OffsetViewportOrg(r.S(1), r.S(0)); break;
    // Words 3 down to 0 are passed in that order, the reverse of storage, as in the other
    // four-value records below.
    case kWmfScaleWindowExt: player.ScaleWindowExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfScaleViewportExt: player.ScaleViewportExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfMoveTo: player.MoveTo({double(r.S(1)), double(r.S(0))}); break;
    case kWmfLineTo: player.LineTo({double(r.S(1)), double(r.S(0))}); break;
    // Stored bottom, right, top, left; passed left, top, right, bottom.
    case kWmfRectangle: player.Rectangle(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfEllipse: player.Ellipse(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfIntersectClipRect: player.IntersectClipRect(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // The colour fills words 0 and 1, then y is at word 2 and x at word 3.
    case kWmfSetPixel: player.SetPixel({double(r.S(3)), double(r.S(2))}, r.Colour(0)); break;
    case kWmfPatBlt:
      // The raster operation spans words 0 and 1, low word first: 0x5678 and 0x1234 give
      // 0x12345678. The box follows it, stored last to first.
      player.PatternBlit(r.S(5), r.S(4), r.S(3), r.S(2), std::uint32_t{r.U(0)} | (std::uint32_t{r.U(1)} << 16));
      break;
    case kWmfStretchDib: case kWmfDibStretchBlt: case kWmfDibBitBlt: return PlayWmfBitmap(player, function, r);
    case kWmfExcludeClipRect: player.ExcludeClipRect(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // The corner width and height come after the box in the arguments.
    case kWmfRoundRect: player.RoundRect(r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // End point, start point and box, each stored last to first.
    case kWmfArc: case kWmfPie: case kWmfChord:
      player.Arc(function == kWmfArc ? TMetafilePlayer::TArcKind::Arc
                 : function == kWmfPie ? TMetafilePlayer::TArcKind::Pie
                                       : TMetafilePlayer::TArcKind::Chord,
                 r.S(7), r.S(6), r.S(5), r.S(4), {double(r.S(3)), double(r.S(2))}, {double(r.S(1)), double(r.S(0))});
      break;
    case kWmfPolygon:
    case kWmfPolyline:
      // Word 0 is the point count; the points start at word 1.
      if (!r.Points(1, r.U(0), points)) return false;
      if (function == kWmfPolygon) {
        player.Polygon(points);
      } else {
        player.Polyline(points);
      }
      break;
    case kWmfPolyPolygon: {
      const std::size_t polygons = r.U(0);
      // All counts must be present before their sum is known.
      if (!r.HasWords(1 + polygons)) return false;
      std::vector<std::uint32_t> counts(polygons);
      std::size_t total = 0;
      // Each count is a 16-bit word, so the sum stays below polygons × 65536. Example: counts 4
      // and 3 give 7 points, starting at word 3.
      for (std::size_t i = 0; i < polygons; ++i) total += counts[i] = r.U(1 + i);
      if (!r.Points(1 + polygons, total, points)) return false;
      player.PolyPolygon(points, counts);
      break;
    }
    case kWmfSetTextAlign: player.SetTextAlign(r.U(0)); break;
    case kWmfSetTextColor: player.SetTextColour(r.Colour(0)); break;
    case kWmfSetBkColor: player.SetBkColour(r.Colour(0)); break;
    case kWmfTextOut: return PlayWmfTextOut(player, r);
    case kWmfExtTextOut: return PlayWmfExtTextOut(player, r);
    case kWmfSelectObject: player.SelectObject(r.U(0)); break;
    case kWmfDeleteObject: player.DeleteObject(r.U(0)); break;
    // Every creating record goes through CreateWmfObject, so each takes a slot even when only a
    // placeholder is stored.
    case kWmfCreatePenIndirect: case kWmfCreateBrushIndirect: case kWmfCreatePatternBrush:
    case kWmfDibCreatePatternBrush: case kWmfCreateFontIndirect: case kWmfCreatePalette: case kWmfCreateRegion:
      CreateWmfObject(player, function, r);
      break;
    default: break;  // drawing we do not keep: regions, escapes
  }
  return true;
}

// ---------------------------------------------------------------- EMF

constexpr std::size_t kEmfHeaderSize = 88;
// Checked at header offset 40 in ReadEmf.
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// An object index with this bit set names a stock object instead of a table slot.
constexpr std::uint32_t kStockObjectBit = 0x80000000;
// Pen style bit that sets an ExtCreatePen pen's geometric flag.
constexpr std::uint32_t kPenGeometric = 0x00010000;

// EMF record types, as stored in each record's first 32-bit field.
enum : std::uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrEof = 14,
  kEmrSetPixelV = 15,
  kEmrSetMapMode = 17,
  kEmrSetPolyFillMode = 19,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDC = 33,
  kEmrRestoreDC = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrAngleArc = 41,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrCreatePalette = 49,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrPolyDraw = 56,
  kEmrSetArcDirection = 57,
  kEmrSetMiterLimit = 58,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrSelectClipPath = 67,
  kEmrAbortPath = 68,
  kEmrExtSelectClipRgn = 75,
  kEmrBitBlt = 76,
  kEmrStretchBlt = 77,
  kEmrStretchDiBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrPolyDraw16 = 92,
  kEmrCreateMonoBrush = 93,
  kEmrCreateDibPatternBrushPt = 94,
  kEmrExtCreatePen = 95,
};

// `count` points from byte `at`: 32-bit or 16-bit coordinate pairs.
bool EmfPoints(const TFields& r, std::size_t at, std::size_t count, bool small, std::vector<TMetaPoint>& points) {
  const std::size_t size = small ? 4 : 8;
  // Divides the bytes left after `at` instead of multiplying the count, so a huge count cannot
  // overflow. Example: a 100-byte record with points from 28, 8 bytes each, holds at most (100 −
  // 28) / 8 = 9. A start past the end leaves no room.
  if (count > (r.Size() - std::min(at, r.Size())) / size) return false;
  points.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * size;
    // 16-bit pairs put x at p and y at p + 2; 32-bit pairs at p and p + 4.
    points[i] = small ? TMetaPoint{double(r.S16(p)), double(r.S16(p + 2))}
                      : TMetaPoint{double(r.S32(p)), double(r.S32(p + 4))};
  }
  return true;
}

// Six consecutive floats from `at`, in stored order.
TMetaMatrix EmfMatrix(const TFields& r, std::size_t at) {
  return {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

bool PlayEmfPoly(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  const bool small = type >= kEmrPolyBezier16;
  // The 16-bit types lie in the same order as the 32-bit ones, so Polygon16 (86) maps to 86 − 85 +
  // 2 = 3, Polygon. PlayEmfRecord routes only types up to 91 here.
  const std::uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
  std::vector<TMetaPoint> points;
  if (kind == kEmrPolyPolyline || kind == kEmrPolyPolygon) {
    // Bounds, number of polygons, number of points, the counts, the points.
    if (!r.Has(32)) return false;
    // The total is the stated point count, read separately from the counts.
    const std::size_t polygons = r.U32(24), total = r.U32(28);
    // Bounds the counts against the bytes after offset 32 before allocating for them.
    if (polygons > (r.Size() - 32) / 4) return false;
    std::vector<std::uint32_t> counts(polygons);
    for (std::size_t i = 0; i < polygons; ++i) counts[i] = r.U32(32 + i * 4);
    // The points start right after the counts.
    if (!EmfPoints(r, 32 + polygons * 4, total, small, points)) return false;
    if (kind == kEmrPolyPolygon) {
      player.PolyPolygon(points, counts);
    } else {
      player.PolyPolyline(points, counts);
    }
    return true;
  }
  // The other polyline records: bounds, the count at 24, the points from 28.
  if (!r.Has(28) || !EmfPoints(r, 28, r.U32(24), small, points)) return false;
  switch (kind) {
    case kEmrPolyBezier: player.PolyBezier(points); break;
    case kEmrPolygon: player.Polygon(points); break;
    case kEmrPolyline: player.Polyline(points); break;
    case kEmrPolyBezierTo: player.PolyBezierTo(points); break;
    case kEmrPolylineTo: player.PolylineTo(points); break;
    default: break;
  }
  return true;
}

// The logical font that follows the object index: height, width,
// escapement, orientation, weight, italic, underline, strike-out,
// character set, three precisions, pitch and family, and the face name.
TMetaFont EmfFont(const TFields& r) {
  TMetaFont font;
  // The object index sits at 8, so the font starts at 12; PlayEmfRecord's 104-byte minimum covers
  // the 32 face-name units, which end at byte 103.
  font.Height = r.S32(12);
  font.Escapement = r.S32(20);
  font.Weight = r.S32(28);
  font.Italic = r.U8(32) != 0;
  font.Symbol = r.U8(35) == kSymbolCharset;
  // Face units are taken one by one, without joining surrogates.
  font.Family = FontFamilyOf(FaceName([&](std::size_t i) { return char16_t(r.U16(40 + i * 2)); }), r.U8(39));
  return font;
}

// ExtTextOutA/W: bounds, graphics mode, two scales, then the text record:
// reference point, character count, string offset, options, rectangle,
// advances offset (offsets count from the record's start).
bool PlayEmfText(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  // All these fields lie below byte 76, the minimum PlayEmfRecord demands.
  const std::size_t count = r.U32(44), stringAt = r.U32(48), dxAt = r.U32(72);
  const std::uint32_t options = r.U32(52);
  const std::size_t unit = type == kEmrExtTextOutW ? 2 : 1;
  // Rejects a string running past the record, dividing to avoid overflow. Example: 10 wide
  // characters from offset 80 need 100 bytes.
  if (stringAt > r.Size() || count > (r.Size() - stringAt) / unit) return false;
  std::u32string text;
  if (unit == 2) {
    std::u16string units;
    for (std::size_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(r.U16(stringAt + i * 2)));
    text = FromUtf16(units);
  } else {
    for (std::size_t i = 0; i < count; ++i) text.push_back(FromCodePage1252(r.U8(stringAt + i)));
  }
  // Advances per code unit, with y advances between them when the
  // options say so; a surrogate pair's two advances make one.
  std::vector<double> advances;
  // With the y-advance option each step is an x, y pair of 32-bit values, and only the x is used.
  const std::size_t step = (options & 0x2000) ? 2 : 1;
  // An offset of 0 means no advances, and the vector then stays empty. Example: count 4 with step
  // 2 needs 32 bytes from dxAt.
  if (dxAt != 0 && dxAt <= r.Size() && count <= (r.Size() - dxAt) / (4 * step)) {
    std::size_t unitIndex = 0;
    for (char32_t c : text) {
      double advance = r.S32(dxAt + unitIndex * 4 * step);
      // Example: a pair whose units carry advances 10 and 12 gives its one character 22, and the
      // index moves two units. Only wide text can hold such characters.
      if (c >= 0x10000 && unit == 2) advance += r.S32(dxAt + ++unitIndex * 4 * step);
      advances.push_back(advance);
      ++unitIndex;
    }
  }
  // EMF text always passes its rectangle, whatever the options.
  const std::array<double, 4> rectangle{double(r.S32(56)), double(r.S32(60)), double(r.S32(64)), double(r.S32(68))};
  // The reference point is at 36 and 40.
  player.TextOut({double(r.S32(36)), double(r.S32(40))}, text, advances, options, rectangle);
  return true;
}

// ExtSelectClipRgn: the region's size, the mode, then the region: a
// 32-byte header (its size, type, rectangle count, data size, bounds) and
// the rectangles, in device units.
bool PlayEmfClipRegion(TMetafilePlayer& player, const TFields& r) {
  const std::size_t regionBytes = r.U32(8);
  const std::uint32_t mode = r.U32(12);
  std::vector<std::array<double, 4>> rectangles;
  if (regionBytes != 0) {
    // PlayEmfRecord's 16-byte minimum keeps Size() − 16 from wrapping; the region must fit after
    // offset 16 and hold its own 32-byte header.
    if (regionBytes > r.Size() - 16 || regionBytes < 32) return false;
    // The rectangle count is at byte 8 of the region header, record offset 24.
    const std::size_t count = r.U32(24);
    // Example: a 64-byte region holds at most (64 − 32) / 16 = 2 rectangles.
    if (count > (regionBytes - 32) / 16) return false;
    for (std::size_t i = 0; i < count; ++i) {
      // Rectangles begin after the record's first 16 bytes and the region's 32-byte header.
      const std::size_t at = 48 + i * 16;
      rectangles.push_back({double(r.S32(at)), double(r.S32(at + 4)), double(r.S32(at + 8)), double(r.S32(at + 12))});
    }
  }
  // A zero region size passes an empty list along with the mode.
  player.SelectClipRegion(rectangles, mode);
  return true;
}

// The bitmap header and bits a record points at; false when they lie
// outside the record.
bool EmfDib(const TFields& r, std::string_view record, std::size_t fieldsAt, std::string_view& info,
            std::string_view& bits) {
  // Four 32-bit fields from fieldsAt: header offset, header size, bits offset, bits size; the
  // offsets count from the record's start.
  const std::size_t infoAt = r.U32(fieldsAt), infoSize = r.U32(fieldsAt + 4);
  const std::size_t bitsAt = r.U32(fieldsAt + 8), bitsSize = r.U32(fieldsAt + 12);
  // Checks the start first, then the size against what remains, so offset + size is never formed
  // and cannot wrap. A size of 0 gives an empty view.
  if (infoAt > record.size() || infoSize > record.size() - infoAt) return false;
  if (bitsAt > record.size() || bitsSize > record.size() - bitsAt) return false;
  info = record.substr(infoAt, infoSize);
  bits = record.substr(bitsAt, bitsSize);
  return true;
}

// StretchDIBits, BitBlt and StretchBlt. The transfers without a source
// bitmap paint their rectangle by the raster operation.
bool PlayEmfBitmap(TMetafilePlayer& player, std::uint32_t type, const TFields& r, std::string_view record) {
  std::string_view info, bits;
  TDIBitmap bitmap;
  if (type == kEmrStretchDiBits) {
    // The header and bits fields start at 48.
    if (!EmfDib(r, record, 48, info, bits)) return false;
    if (!DecodeDib(info, bits, bitmap)) return true;
    // Destination x and y at 24 and 28, width and height at 72 and 76; source x at 32, source
    // width and height at 40 and 44.
    player.StretchBitmap(std::move(bitmap), r.S32(24), r.S32(28), r.S32(72), r.S32(76), r.S32(32),
                         SourceTop(info, r.S32(36), r.S32(44)), r.S32(40), r.S32(44));
    return true;
  }
  // BitBlt and StretchBlt share the destination x, y, width and height at 24 to 36.
  const double x = r.S32(24), y = r.S32(28), width = r.S32(32), height = r.S32(36);
  // A zero header size at 88 means no source bitmap, so the raster operation at 40 paints the
  // destination box.
  if (r.U32(88) == 0) {
    player.PatternBlit(x, y, width, height, r.U32(40));
    return true;
  }
  // Both transfers keep their bitmap fields from 84.
  if (!EmfDib(r, record, 84, info, bits)) return false;
  if (!DecodeDib(info, bits, bitmap)) return true;
  const bool stretch = type == kEmrStretchBlt;
  // Source x and y at 44 and 48; StretchBlt reads its own source size at 100 and 104, while BitBlt
  // reuses the destination size.
  player.StretchBitmap(std::move(bitmap), x, y, width, height, r.S32(44), r.S32(48),
                       stretch ? r.S32(100) : r.S32(32), stretch ? r.S32(104) : r.S32(36));
  return true;
}

// PolyDraw(16): bounds, the count, the points, then one type byte each.
bool PlayEmfPolyDraw(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  const bool small = type == kEmrPolyDraw16;
  const std::size_t count = r.U32(24);
  std::vector<TMetaPoint> points;
  // EmfPoints proves that 28 + count × point size fits in the record, so typesAt ≤ Size() and the
  // subtraction below cannot wrap.
  if (!EmfPoints(r, 28, count, small, points)) return false;
  const std::size_t typesAt = 28 + count * (small ? 4 : 8);
  // One type byte per point follows the points. Example: three 32-bit points put the types at
  // bytes 52 to 54.
  if (count > r.Size() - typesAt) return false;
  std::vector<std::uint8_t> types(count);
  for (std::size_t i = 0; i < count; ++i) types[i] = r.U8(typesAt + i);
  player.PolyDraw(points, types);
  return true;
}

// Plays one record (its whole bytes, type and size included); false when
// it is shorter than its fields.
bool PlayEmfRecord(TMetafilePlayer& player, std::uint32_t type, const TFields& r, std::string_view record) {
  // Minimum bytes each record's fixed fields need, type and size included; 8 for records without
  // fields or whose helper checks its own lengths.
  std::size_t need = 8;
  switch (type) {
    case kEmrSetMapMode: case kEmrSetPolyFillMode: case kEmrRestoreDC: case kEmrSelectObject:
    case kEmrDeleteObject: case kEmrCreatePalette: case kEmrCreateMonoBrush: case kEmrCreateDibPatternBrushPt:
    case kEmrSetTextAlign: case kEmrSetTextColor: case kEmrSetBkColor: case kEmrSetArcDirection:
    case kEmrSelectClipPath: case kEmrSetMiterLimit:
      need = 12; break;
    case kEmrExtSelectClipRgn: need = 16; break;
    case kEmrSetWindowExtEx: case kEmrSetWindowOrgEx: case kEmrSetViewportExtEx: case kEmrSetViewportOrgEx:
    case kEmrMoveToEx: case kEmrLineTo:
      need = 16; break;
    case kEmrSetPixelV: need = 20; break;
    case kEmrPolyDraw: case kEmrPolyDraw16: need = 28; break;
    case kEmrCreateBrushIndirect: case kEmrEllipse: case kEmrRectangle: case kEmrScaleViewportExtEx:
    case kEmrScaleWindowExtEx: case kEmrExcludeClipRect: case kEmrIntersectClipRect:
      need = 24; break;
    case kEmrCreatePen: case kEmrRoundRect: case kEmrAngleArc: need = 28; break;
    case kEmrArc: case kEmrChord: case kEmrPie: case kEmrArcTo: need = 40; break;
    case kEmrSetWorldTransform: need = 32; break;
    case kEmrModifyWorldTransform: need = 36; break;
    case kEmrExtCreatePen: need = 48; break;
    case kEmrExtTextOutA: case kEmrExtTextOutW: need = 76; break;
    case kEmrStretchDiBits: need = 80; break;
    case kEmrBitBlt: need = 100; break;
    case kEmrStretchBlt: need = 108; break;
    case kEmrExtCreateFontIndirectW: need = 104; break;
    default: break;
  }
  // A record shorter than its minimum fails playback instead of reading zeros.
  if (!r.Has(need)) return false;

  switch (type) {
    case kEmrPolyBezier: case kEmrPolygon: case kEmrPolyline: case kEmrPolyBezierTo: case kEmrPolylineTo:
    case kEmrPolyPolyline: case kEmrPolyPolygon: case kEmrPolyBezier16: case kEmrPolygon16: case kEmrPolyline16:
    case kEmrPolyBezierTo16: case kEmrPolylineTo16: case kEmrPolyPolyline16: case kEmrPolyPolygon16:
      return PlayEmfPoly(player, type, r);
    // EMF values are stored x first, unlike WMF.
    case kEmrSetWindowExtEx: player.SetWindowExt(r.S32(8), r.S32(12)); break;
    case kEmrSetWindowOrgEx: player.SetWindowOrg(r.S32(8), r.S32(12)); break;
    case kEmrSetViewportExtEx: player.SetViewportExt(r.S32(8), r.S32(12)); break;
    case kEmrSetViewportOrgEx: player.SetViewportOrg(r.S32(8), r.S32(12)); break;
    case kEmrScaleViewportExtEx: player.ScaleViewportExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrScaleWindowExtEx: player.ScaleWindowExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrSetMapMode: player.SetMapMode(r.S32(8)); break;
    case kEmrSetPolyFillMode: player.SetPolyFillMode(r.S32(8)); break;
    case kEmrMoveToEx: player.MoveTo({double(r.S32(8)), double(r.S32(12))}); break;
    case kEmrLineTo: player.LineTo({double(r.S32(8)), double(r.S32(12))}); break;
    case kEmrSaveDC: player.SaveDC(); break;
    case kEmrRestoreDC: player.RestoreDC(r.S32(8)); break;
    case kEmrSetWorldTransform: player.SetWorldTransform(EmfMatrix(r, 8)); break;
    // The modify mode at 32 follows the matrix.
    case kEmrModifyWorldTransform: player.ModifyWorldTransform(EmfMatrix(r, 8), r.U32(32)); break;
    case kEmrSelectObject: {
      const std::uint32_t index = r.U32(8);
      if (index & kStockObjectBit) {
        // Strips the bit: 0x80000005 selects stock object 5.
        player.SelectStockObject(index & ~kStockObjectBit);
      } else {
        player.SelectObject(index);
      }
      break;
    }
    case kEmrDeleteObject: player.DeleteObject(r.U32(8)); break;
    case kEmrCreatePen:
      // Index at 8, style at 12, width from 16 (the value at 20 is not read), colour at 24.
      player.CreatePen(r.U32(8), TMetaPen{r.U32(12), double(r.S32(16)), r.Colour(24), false});
      break;
    case kEmrExtCreatePen: {
      // A pen whose brush is the null brush draws nothing.
      const std::uint32_t style = r.U32(36) == 1 ? 5 : r.U32(28);
      // The geometric flag comes from the stored style at 28, even when the style passed was
      // replaced.
      player.CreatePen(r.U32(8), TMetaPen{style, double(r.U32(32)), r.Colour(40), (r.U32(28) & kPenGeometric) != 0});
      break;
    }
    // Index at 8, style at 12, colour at 16.
    case kEmrCreateBrushIndirect: player.CreateBrush(r.U32(8), TMetaBrush{r.U32(12), r.Colour(16)}); break;
    // Mono and DIB pattern brushes keep only a fixed style value, as WMF pattern brushes do.
    case kEmrCreateMonoBrush: case kEmrCreateDibPatternBrushPt: player.CreateBrush(r.U32(8), TMetaBrush{3, {}}); break;
    // Palettes only take their index, so later records can select or delete it.
    case kEmrCreatePalette: player.CreateOtherObject(r.U32(8)); break;
    case kEmrExtCreateFontIndirectW: player.CreateFont(r.U32(8), EmfFont(r)); break;
    case kEmrSetTextAlign: player.SetTextAlign(r.U32(8)); break;
    case kEmrSetTextColor: player.SetTextColour(r.Colour(8)); break;
    case kEmrSetBkColor: player.SetBkColour(r.Colour(8)); break;
    case kEmrExtTextOutA: case kEmrExtTextOutW: return PlayEmfText(player, type, r);
    case kEmrEllipse: player.Ellipse(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrRectangle: player.Rectangle(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrRoundRect:
      player.RoundRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), r.S32(24), r.S32(28));
      break;
    case kEmrArc: case kEmrChord: case kEmrPie: case kEmrArcTo: {
      using TArcKind = TMetafilePlayer::TArcKind;
      // All four share one layout: the box at 8 to 23, the start point at 24 and 28, the end point
      // at 32 and 36.
      const TArcKind kind = type == kEmrArc     ? TArcKind::Arc
                            : type == kEmrChord ? TArcKind::Chord
                            : type == kEmrPie   ? TArcKind::Pie
                                                : TArcKind::ArcTo;
      player.Arc(kind, r.S32(8), r.S32(12), r.S32(16), r.S32(20), {double(r.S32(24)), double(r.S32(28))},
                 {double(r.S32(32)), double(r.S32(36))});
      break;
    }
    // Centre at 8 and 12, radius at 16, then the start and sweep angles as floats.
    case kEmrAngleArc: player.AngleArc({double(r.S32(8)), double(r.S32(12))}, r.U32(16), r.F32(20), r.F32(24)); break;
    case kEmrSetArcDirection: player.SetArcDirection(r.S32(8)); break;
    case kEmrSetMiterLimit: player.SetMiterLimit(r.F32(8)); break;
    case kEmrSetPixelV: player.SetPixel({double(r.S32(8)), double(r.S32(12))}, r.Colour(16)); break;
    case kEmrPolyDraw: case kEmrPolyDraw16: return PlayEmfPolyDraw(player, type, r);
    case kEmrBeginPath: player.BeginPath(); break;
    case kEmrEndPath: player.EndPath(); break;
    case kEmrCloseFigure: player.CloseFigure(); break;
    case kEmrFillPath: player.FillPath(); break;
    case kEmrStrokePath: player.StrokePath(); break;
    case kEmrStrokeAndFillPath: player.StrokeAndFillPath(); break;
    case kEmrAbortPath: player.AbortPath(); break;
    case kEmrSelectClipPath: player.SelectClipPath(r.U32(8)); break;
    case kEmrIntersectClipRect: player.IntersectClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrExcludeClipRect: player.ExcludeClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrExtSelectClipRgn: return PlayEmfClipRegion(player, r);
    case kEmrStretchDiBits: case kEmrBitBlt: case kEmrStretchBlt: return PlayEmfBitmap(player, type, r, record);
    default: break;  // drawing we do not keep: region objects, escapes
  }
  return true;
}

// The frame rectangle in device units, from hundredths of a millimetre.
void SetEmfFrame(const TFields& h, TMetafilePicture& picture) {
  // 64-bit differences keep extreme edges from overflowing: INT32_MAX minus −1 would wrap in 32
  // bits.
  const std::int64_t frameWidth = std::int64_t{h.S32(32)} - h.S32(24);
  const std::int64_t frameHeight = std::int64_t{h.S32(36)} - h.S32(28);
  // The reference device's size in pixels and in millimetres, from offsets 72 to 84.
  const std::int32_t deviceX = h.S32(72), deviceY = h.S32(76), mmX = h.S32(80), mmY = h.S32(84);
  // Device units per hundredth of a millimetre, by the reference device;
  // a 96 dpi screen when the header gives none.
  double perHmmX = 96.0 / 2540, perHmmY = 96.0 / 2540;
  if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0) {
    // Example: 1920 pixels over 508 mm give 1920 / 50800 ≈ 0.0378 units per hundredth of a
    // millimetre.
    perHmmX = double(deviceX) / (mmX * 100.0);
    perHmmY = double(deviceY) / (mmY * 100.0);
  }
  // Only the horizontal ratio sets units per inch: 0.0378 × 2540 ≈ 96.
  picture.DeviceUnitsPerInch = perHmmX * 2540;
  if (frameWidth > 0 && frameHeight > 0) {
    picture.Left = h.S32(24) * perHmmX;
    picture.Top = h.S32(28) * perHmmY;
    // Example: a frame 21000 wide at that ratio gives about 794 device units.
    picture.Width = double(frameWidth) * perHmmX;
    picture.Height = double(frameHeight) * perHmmY;
    // Clamped to INT32_MAX, so a positive frame stays positive as an int32.
    picture.FrameWidthHmm = static_cast<std::int32_t>(std::min<std::int64_t>(frameWidth, INT32_MAX));
    picture.FrameHeightHmm = static_cast<std::int32_t>(std::min<std::int64_t>(frameHeight, INT32_MAX));
    return;
  }
  // No frame: the bounds, inclusive device pixels.
  const std::int64_t boundsWidth = std::int64_t{h.S32(16)} - h.S32(8) + 1;
  const std::int64_t boundsHeight = std::int64_t{h.S32(20)} - h.S32(12) + 1;
  // The picture then stays sizeless, and ReadEmf fails its PictureHasSize check.
  if (boundsWidth <= 0 || boundsHeight <= 0) return;
  picture.Left = h.S32(8);
  picture.Top = h.S32(12);
  picture.Width = double(boundsWidth);
  picture.Height = double(boundsHeight);
  // Back to hundredths of a millimetre: 100 pixels at 96 per inch give about 2645.8, which the
  // cast truncates to 2645.
  picture.FrameWidthHmm = static_cast<std::int32_t>(std::min(boundsWidth / perHmmX, double{INT32_MAX}));
  picture.FrameHeightHmm = static_cast<std::int32_t>(std::min(boundsHeight / perHmmY, double{INT32_MAX}));
}

// Both readers stop unless all four sizes are positive.
bool PictureHasSize(const TMetafilePicture& picture) {
  return picture.Width > 0 && picture.Height > 0 && picture.FrameWidthHmm > 0 && picture.FrameHeightHmm > 0;
}

}  // namespace

bool ReadWmf(std::string_view file, TMetafilePicture& picture) {
  picture = TMetafilePicture{};
  // Both headers, 22 + 18 bytes, must be present.
  if (file.size() < kPlaceableHeaderSize + kWmfHeaderSize) return false;
  const TFields head(file);
  // The box is at bytes 6 to 12 of the placeable header and units per inch at 14.
  const double left = head.S16(6), top = head.S16(8), right = head.S16(10), bottom = head.S16(12);
  const std::uint16_t unitsPerInch = head.U16(14);
  // A zero unit count or an empty box gives no size.
  if (unitsPerInch == 0 || left == right || top == bottom) return false;
  // The header size word sits at byte 24.
  if (head.U16(kPlaceableHeaderSize + 2) != kWmfHeaderWords) return false;

  picture.DeviceUnitsPerInch = unitsPerInch;
  // abs gives a positive size even for a box stored right to left or bottom to top; the signed
  // window extent below keeps its direction.
  picture.Width = std::abs(right - left);
  picture.Height = std::abs(bottom - top);
  // Example: a box 1440 wide at 1440 units per inch is one inch, 2540 hundredths of a millimetre.
  picture.FrameWidthHmm = static_cast<std::int32_t>(std::lround(picture.Width * 2540 / unitsPerInch));
  picture.FrameHeightHmm = static_cast<std::int32_t>(std::lround(picture.Height * 2540 / unitsPerInch));
  if (!PictureHasSize(picture)) return false;

  TMetafilePlayer player(picture);
  // The object count sits at byte 32, in the standard header.
  if (!player.SetObjectTableSize(head.U16(kPlaceableHeaderSize + 10))) return false;
  // The box maps onto the whole picture, as when the platform plays the
  // file into a rectangle; the file's own window records override it.
  player.SetMapMode(kMapAnisotropic);
  player.SetWindowOrg(left, top);
  player.SetWindowExt(right - left, bottom - top);
  player.SetViewportExt(picture.Width, picture.Height);

  std::size_t at = kPlaceableHeaderSize + kWmfHeaderSize;
  // Stops when fewer than 6 bytes remain for a size and function, which ends playback without an
  // EOF record.
  for (std::size_t records = 0; at + 6 <= file.size(); ++records) {
    // Caps the number of records even when each one is small.
    if (records == kMaxMetafileRecords) return false;
    // The size is counted in 16-bit words and doubled in 64 bits.
    const std::uint64_t bytes = std::uint64_t{head.U32(at)} * 2;
    const std::uint16_t function = head.U16(at + 4);
    // At least 6 bytes keeps the loop moving forward; the upper test keeps the record inside the
    // file, and file.size() − at cannot wrap since at + 6 ≤ size.
    if (bytes < 6 || bytes > file.size() - at) return false;
    if (function == kWmfEof) break;
    // The record's parameters start after its 6 bytes of size and function.
    if (!PlayWmfRecord(player, function, TWmfRecord(file.substr(at + 6, bytes - 6)))) return false;
    if (player.Overflowed()) return false;
    at += bytes;
  }
  return true;
}

bool ReadEmf(std::string_view file, TMetafilePicture& picture) {
  picture = TMetafilePicture{};
  const TFields head(file);
  if (file.size() < kEmfHeaderSize || head.U32(0) != kEmrHeader || head.U32(40) != kEmfSignature) return false;
  if (head.U32(4) < kEmfHeaderSize || head.U32(4) > file.size()) return false;
  SetEmfFrame(head, picture);
  if (!PictureHasSize(picture)) return false;

  TMetafilePlayer player(picture);
  // The handle count at 56 sizes the object table.
  if (!player.SetObjectTableSize(head.U16(56))) return false;
  // Starts at 0, so the header is played as a record too; its type falls to the default case.
  std::size_t at = 0;
  for (std::size_t records = 0; at + 8 <= file.size(); ++records) {
    if (records == kMaxMetafileRecords) return false;
    const std::uint32_t type = head.U32(at), bytes = head.U32(at + 4);
    // At least 8 bytes keeps the loop moving forward; file.size() − at cannot wrap since at + 8 ≤
    // size.
    if (bytes < 8 || bytes > file.size() - at) return false;
    if (type == kEmrEof) break;
    const std::string_view record = file.substr(at, bytes);
    // The whole record is passed, so offsets stored in it count from its first byte.
    if (!PlayEmfRecord(player, type, TFields(record), record)) return false;
    if (player.Overflowed()) return false;
    at += bytes;
  }
  return true;
}

bool ReadMetafile(std::string_view file, TMetafilePicture& picture) {
  // DetectImageFormat reads from a stream, so the bytes are copied into one; the readers still
  // work on the original view.
  TMemoryStream stream{std::string(file)};
  switch (DetectImageFormat(stream)) {
    case ifWMF: return ReadWmf(file, picture);
    case ifEMF: return ReadEmf(file, picture);
    // Any other format returns false without touching picture.
    default: return false;
  }
}

}  // namespace pdf
