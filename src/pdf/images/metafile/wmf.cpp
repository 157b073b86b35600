// The WMF reader: the placeable header, the metafile header and the
// records, played through the device context.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/images/metafile/player.h"
#include "pdf/images/metafile/reader.h"
#include "pdf/images/metafile/records.h"

namespace pdf {
namespace {

// Bytes of the placeable header before the metafile header. ReadWmf reads its box from bytes 6 to
// 12 and its units per inch from byte 14, and the records start after both headers, at byte 40.
constexpr std::size_t kPlaceableHeaderSize = 22;
// The metafile header proper: its second word must equal kWmfHeaderWords, and its word at offset
// 10 sizes the object table.
constexpr std::size_t kWmfHeaderSize = 18;
// 9 words make the 18 bytes of kWmfHeaderSize; ReadWmf refuses a header that gives another count.
constexpr std::uint16_t kWmfHeaderWords = 9;

// Record functions.
enum : std::uint16_t {
  // Ends ReadWmf's loop; any bytes after it are not read.
  kWmfEof = 0x0000,
  kWmfSaveDC = 0x001E,
  kWmfCreatePalette = 0x00F7,
  kWmfSetBkMode = 0x0102,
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
  // Both members view the same parameter bytes inside the file string ReadWmf holds, so a record
  // must not outlive that string.
  explicit TWmfRecord(std::string_view params) : FFields(params), FBytes(params) {}
  std::string_view Bytes() const { return FBytes; }
  // Word counts become byte counts: HasWords(3) asks for 6 parameter bytes.
  bool HasWords(std::size_t count) const { return FFields.Has(count * 2); }
  // Signed word at byte offset word·2, used for coordinates and extents.
  std::int16_t S(std::size_t word) const { return FFields.S16(word * 2); }
  std::uint16_t U(std::size_t word) const { return FFields.U16(word * 2); }
  TMetaColour Colour(std::size_t word) const { return FFields.Colour(word * 2); }
  // `count` points as x, y word pairs from `word` on; false when the
  // record is too short for them.
  bool Points(std::size_t word, std::size_t count, std::vector<TMetaPoint>& points) const {
    // Asks for every x, y pair after `word`: word 1 and count 3 need 7 words. When it fails,
    // `points` is left unchanged.
    if (!HasWords(word + count * 2)) return false;
    points.resize(count);
    // Point i takes x from word + 2i and y from word + 2i + 1, so word 1 gives point 0 from words
    // 1 and 2.
    for (std::size_t i = 0; i < count; ++i) points[i] = {double(S(word + i * 2)), double(S(word + i * 2 + 1))};
    return true;
  }

 private:
  TFields FFields;
  std::string_view FBytes;
};

// Objects of a WMF take the lowest free slot of the table.
void CreateWmfObject(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& record) {
  // When every slot is taken the record creates nothing and playback carries on.
  const std::optional<std::size_t> slot = player.LowestFreeObject();
  if (!slot) return;
  if (function == kWmfCreatePenIndirect) {
    // Style from word 0 and width from word 1; word 2 is skipped and the colour starts at word 3.
    // The false makes the pen cosmetic for CurrentStroke.
    player.CreatePen(*slot, TMetaPen{record.U(0), double(record.S(1)), record.Colour(3), false});
  } else if (function == kWmfCreateBrushIndirect) {
    // Style from word 0 and colour from word 1; only styles 0 and 2 fill in CurrentFill.
    player.CreateBrush(*slot, TMetaBrush{record.U(0), record.Colour(1)});
  } else if (function == kWmfDibCreatePatternBrush) {
    // Style, colour usage, then a packed DIB (unless the style says the
    // older bitmap form, which paints nothing here).
    const std::string_view dib = record.Bytes().substr(std::min<std::size_t>(4, record.Bytes().size()));
    const std::size_t infoSize = PackedDibInfoSize(dib);
    TDIBitmap pattern;
    // The checks run left to right and stop at the first failure. Style 3, a zero info size, a
    // refusal from TakeImagePixels or a failed decode each lead to the style-3 brush below.
    if (record.U(0) != 3 && infoSize != 0 && player.TakeImagePixels(DibPixels(dib.substr(0, infoSize))) &&
        DecodeDib(dib.substr(0, infoSize), dib.substr(infoSize), pattern)) {
      // The pattern becomes a solid brush (style 0) in its average colour.
      player.CreateBrush(*slot, TMetaBrush{0, AverageColour(std::move(pattern))});
    } else {
      // Style 3 gives no fill in CurrentFill. The slot is still taken, so the indices of later
      // objects match the file's numbering.
      player.CreateBrush(*slot, TMetaBrush{3, {}});
    }
  } else if (function == kWmfCreatePatternBrush) {
    // Takes a slot with the non-filling style 3, keeping later indices in line.
    player.CreateBrush(*slot, TMetaBrush{3, {}});
  } else if (function == kWmfCreateFontIndirect) {
    // Height, width, escapement, orientation, weight, then bytes: italic,
    // underline, strike-out, character set, three precisions, pitch and
    // family, and the face name.
    const std::string_view bytes = record.Bytes();
    // Gives 0 past the end of the parameters, so a short font record still makes a font. Offsets
    // count from the first parameter byte, and the five words fill bytes 0 to 9.
    const auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0; };
    TMetaFont font;
    // Negative heights are an em, positive ones a cell height, and zero the default; TextOut uses
    // all three.
    font.Height = record.S(0);
    font.Escapement = record.S(2);
    font.Weight = record.S(4);
    font.Italic = byte(10) != 0;
    // A symbol character set makes TextOut draw no glyphs with this font.
    font.Symbol = byte(13) == kSymbolCharset;
    // The face name starts at byte 18, each byte mapped through code page 1252. Byte 17, pitch and
    // family, decides only when the name is empty.
    font.Family = FontFamilyOf(FaceName([&](std::size_t i) { return char16_t(FromCodePage1252(byte(18 + i))); }),
                               byte(17));
    player.CreateFont(*slot, font);
  } else {
    // Palettes and regions still take a slot, so the indices of later objects match the file's
    // numbering.
    player.CreateOtherObject(*slot);
  }
}

// TextOut: length, the string (padded to a word), y, x.
bool PlayWmfTextOut(TMetafilePlayer& player, const TWmfRecord& r) {
  // The byte length, rounded up to whole words: 5 bytes take 3 words.
  const std::size_t length = r.U(0);
  const std::size_t words = (length + 1) / 2;
  // Needs the length word, the string words and two coordinate words: length 5 needs 1 + 3 + 2 = 6
  // words.
  if (!r.HasWords(1 + words + 2)) return false;
  const std::u32string text = FromBytes(r.Bytes().substr(2, length));
  // After the string come y, then x: with length 5, y is word 4 and x word 5.
  player.TextOut({double(r.S(2 + words)), double(r.S(1 + words))}, text, {}, 0, std::nullopt);
  return true;
}

// ExtTextOut: y, x, length, options, the rectangle when the options
// clip or fill, the string (padded to a word), then the advances if the
// record holds them.
bool PlayWmfExtTextOut(TMetafilePlayer& player, const TWmfRecord& r) {
  // y, x, length and options must all be present before any of them is read.
  if (!r.HasWords(4)) return false;
  const std::size_t length = r.U(2);
  const std::uint16_t options = r.U(3);
  std::size_t at = 4;
  std::optional<std::array<double, 4>> rectangle;
  // Either option bit 0x0002 or 0x0004 means a rectangle follows in words 4 to 7, which moves the
  // string to word 8.
  if (options & 0x0006) {
    if (!r.HasWords(at + 4)) return false;
    rectangle = std::array<double, 4>{double(r.S(at)), double(r.S(at + 1)), double(r.S(at + 2)), double(r.S(at + 3))};
    at += 4;
  }
  // Checked in bytes rather than words, because an odd-length string may end inside its padded
  // last word.
  if (r.Bytes().size() < at * 2 + length) return false;
  const std::u32string text = FromBytes(r.Bytes().substr(at * 2, length));
  // Skips the string padded to whole words: length 3 moves `at` on by 2.
  at += (length + 1) / 2;
  std::vector<double> advances;
  // Advances are used only when one word per character follows; otherwise TextOut estimates widths
  // from the font size.
  if (r.HasWords(at + length)) {
    for (std::size_t i = 0; i < length; ++i) advances.push_back(r.S(at + i));
  }
  // Stored y first, so word 1 is x.
  player.TextOut({double(r.S(1)), double(r.S(0))}, text, advances, options, rectangle);
  return true;
}

// The bitmap records: raster operation, source and destination, then a
// packed DIB. The variants without a bitmap draw nothing here.
bool PlayWmfBitmap(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& r) {
  // Parameter words before the packed DIB: 11 for StretchDIB, 10 for DIBStretchBlt and 8 for
  // DIBBitBlt.
  const std::size_t words = function == kWmfStretchDib ? 11 : function == kWmfDibStretchBlt ? 10 : 8;
  if (!r.HasWords(words)) return false;
  const std::string_view dib = r.Bytes().substr(words * 2);
  const std::size_t infoSize = PackedDibInfoSize(dib);
  TDIBitmap bitmap;
  // A bitmap that cannot be sized, charged or decoded is skipped and playback goes on; only a
  // record too short for its words fails.
  if (infoSize == 0) return true;
  if (!player.TakeImagePixels(DibPixels(dib.substr(0, infoSize)))) return true;
  if (!DecodeDib(dib.substr(0, infoSize), dib.substr(infoSize), bitmap)) return true;
  const std::string_view info = dib.substr(0, infoSize);
  switch (function) {
    case kWmfStretchDib:
      // The destination comes from words 10 to 7 and the source x from word 6. The source y comes
      // from SourceTop with words 5 and 3, and the source size from words 4 and 3.
      player.StretchBitmap(std::move(bitmap), r.S(10), r.S(9), r.S(8), r.S(7), r.S(6),
                           SourceTop(info, r.S(5), r.S(3)), r.S(4), r.S(3));
      break;
    case kWmfDibStretchBlt:
      player.StretchBitmap(std::move(bitmap), r.S(9), r.S(8), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2));
      break;
    default:  // DIB bit-block transfer: the source is as large as the destination
      // Words 5 and 4, the destination width and height, also serve as the source size.
      player.StretchBitmap(std::move(bitmap), r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(5), r.S(4));
      break;
  }
  return true;
}

// Plays one record; false when its parameters are missing.
bool PlayWmfRecord(TMetafilePlayer& player, std::uint16_t function, const TWmfRecord& r) {
  // Parameter words each known record needs.
  std::size_t need = 0;
  // Least parameter words per known function, checked before the second switch reads them. Other
  // functions need none here and check for themselves or are skipped.
  switch (function) {
    case kWmfSetBkMode: case kWmfRestoreDC: case kWmfSetMapMode: case kWmfSetPolyFillMode: case kWmfSelectObject:
    case kWmfDeleteObject: case kWmfPolygon: case kWmfPolyline: case kWmfPolyPolygon: case kWmfSetTextAlign:
    case kWmfTextOut:
      // These need only their first word here; Points, PlayWmfTextOut and the PolyPolygon case
      // check the rest.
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
  if (!r.HasWords(need)) return false;

  std::vector<TMetaPoint> points;
  switch (function) {
    case kWmfSaveDC: player.SaveDC(); break;
    // A signed index: negative values count back from the newest save.
    case kWmfRestoreDC: player.RestoreDC(r.S(0)); break;
    case kWmfSetMapMode: player.SetMapMode(r.S(0)); break;
    case kWmfSetBkMode: player.SetBkMode(r.S(0)); break;
    case kWmfSetPolyFillMode: player.SetPolyFillMode(r.S(0)); break;
    // Points and extents are stored y first.
    case kWmfSetWindowOrg: player.SetWindowOrg(r.S(1), r.S(0)); break;
    case kWmfSetWindowExt: player.SetWindowExt(r.S(1), r.S(0)); break;
    case kWmfSetViewportOrg: player.SetViewportOrg(r.S(1), r.S(0)); break;
    case kWmfSetViewportExt: player.SetViewportExt(r.S(1), r.S(0)); break;
    case kWmfOffsetWindowOrg: player.OffsetWindowOrg(r.S(1), r.S(0)); break;
    case kWmfOffsetViewportOrg: player.OffsetViewportOrg(r.S(1), r.S(0)); break;
    // Words 3 and 2 are the x numerator and denominator, words 1 and 0 those for y.
    case kWmfScaleWindowExt: player.ScaleWindowExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfScaleViewportExt: player.ScaleViewportExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfMoveTo: player.MoveTo({double(r.S(1)), double(r.S(0))}); break;
    case kWmfLineTo: player.LineTo({double(r.S(1)), double(r.S(0))}); break;
    case kWmfRectangle: player.Rectangle(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfEllipse: player.Ellipse(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfIntersectClipRect: player.IntersectClipRect(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // The colour fills words 0 and 1, then come y and x.
    case kWmfSetPixel: player.SetPixel({double(r.S(3)), double(r.S(2))}, r.Colour(0)); break;
    case kWmfPatBlt:
      // The raster operation is a 32-bit value: word 0 is the low half and word 1 the high half.
      // Height, width, y and x follow.
      player.PatternBlit(r.S(5), r.S(4), r.S(3), r.S(2), std::uint32_t{r.U(0)} | (std::uint32_t{r.U(1)} << 16));
      break;
    case kWmfStretchDib: case kWmfDibStretchBlt: case kWmfDibBitBlt: return PlayWmfBitmap(player, function, r);
    case kWmfExcludeClipRect: player.ExcludeClipRect(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    case kWmfRoundRect: player.RoundRect(r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // End point, start point and box, each stored last to first.
    case kWmfArc: case kWmfPie: case kWmfChord:
      // Word 7 is left and word 4 bottom. The start point is (word 3, word 2) and the end point
      // (word 1, word 0).
      player.Arc(function == kWmfArc ? TMetafilePlayer::TArcKind::Arc
                 : function == kWmfPie ? TMetafilePlayer::TArcKind::Pie
                                       : TMetafilePlayer::TArcKind::Chord,
                 r.S(7), r.S(6), r.S(5), r.S(4), {double(r.S(3)), double(r.S(2))}, {double(r.S(1)), double(r.S(0))});
      break;
    case kWmfPolygon:
    case kWmfPolyline:
      // Word 0 is the point count, and the points start at word 1.
      if (!r.Points(1, r.U(0), points)) return false;
      if (function == kWmfPolygon) {
        player.Polygon(points);
      } else {
        player.Polyline(points);
      }
      break;
    case kWmfPolyPolygon: {
      const std::size_t polygons = r.U(0);
      // Every count word must be present before they are summed.
      if (!r.HasWords(1 + polygons)) return false;
      std::vector<std::uint32_t> counts(polygons);
      std::size_t total = 0;
      // Counts 4 and 3 give a total of 7 points, read from word 1 + polygons on.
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
    case kWmfCreatePenIndirect: case kWmfCreateBrushIndirect: case kWmfCreatePatternBrush:
    case kWmfDibCreatePatternBrush: case kWmfCreateFontIndirect: case kWmfCreatePalette: case kWmfCreateRegion:
      CreateWmfObject(player, function, r);
      break;
    // Unknown records are accepted and skipped, so they do not fail the picture.
    default: break;  // drawing we do not keep: regions, escapes
  }
  return true;
}

}  // namespace

// Resets `picture` first, so nothing from an earlier picture survives. A damaged header or record,
// or a passed limit, returns false.
bool ReadWmf(std::string_view file, TMetafilePicture& picture) {
  picture = TMetafilePicture{};
  // Both headers must fit before either is read.
  if (file.size() < kPlaceableHeaderSize + kWmfHeaderSize) return false;
  const TFields head(file);
  // Signed box words. For example left 0, top 0, right 2000 and bottom 1000 at 1000 units per
  // inch.
  const double left = head.S16(6), top = head.S16(8), right = head.S16(10), bottom = head.S16(12);
  const std::uint16_t unitsPerInch = head.U16(14);
  // A zero resolution or an empty box would give a zero size or a division by zero below.
  if (unitsPerInch == 0 || left == right || top == bottom) return false;
  // The metafile header's second word, at byte 24, must be 9.
  if (head.U16(kPlaceableHeaderSize + 2) != kWmfHeaderWords) return false;

  picture.DeviceUnitsPerInch = unitsPerInch;
  picture.Width = std::abs(right - left);
  picture.Height = std::abs(bottom - top);
  // The frame in hundredths of a millimetre: 2000 units at 1000 per inch give 2000·2540/1000 =
  // 5080.
  picture.FrameWidthHmm = static_cast<std::int32_t>(std::lround(picture.Width * 2540 / unitsPerInch));
  picture.FrameHeightHmm = static_cast<std::int32_t>(std::lround(picture.Height * 2540 / unitsPerInch));
  if (!PictureHasSize(picture)) return false;

  TMetafilePlayer player(picture);
  // The object count sits at byte 32; a count over the player's limit fails the read.
  if (!player.SetObjectTableSize(head.U16(kPlaceableHeaderSize + 10))) return false;
  // The box maps onto the whole picture, as when the platform plays the
  // file into a rectangle; the file's own window records override it.
  player.SetMapMode(kMapAnisotropic);
  player.SetWindowOrg(left, top);
  // Signed extents, so a box given right to left or bottom to top turns out as a flip against the
  // positive viewport extent.
  player.SetWindowExt(right - left, bottom - top);
  player.SetViewportExt(picture.Width, picture.Height);

  std::size_t at = kPlaceableHeaderSize + kWmfHeaderSize;
  // Fewer than 6 bytes left, too few for a size and function, ends the loop as an EOF record
  // would.
  for (std::size_t records = 0; at + 6 <= file.size(); ++records) {
    // Reports the limit through LimitPassed, so the caller can say why the picture was refused.
    if (records == kMaxMetafileRecords) {
      picture.LimitPassed = "more than " + std::to_string(kMaxMetafileRecords) + " records";
      return false;
    }
    // The size is a 32-bit count of words that includes the 6-byte head; 64-bit arithmetic keeps
    // the doubling from overflowing.
    const std::uint64_t bytes = std::uint64_t{head.U32(at)} * 2;
    const std::uint16_t function = head.U16(at + 4);
    // A size under 6 could not move `at` past the head, and one past the end of the file is
    // truncated.
    if (bytes < 6 || bytes > file.size() - at) return false;
    if (function == kWmfEof) break;
    // The record's parameters exclude its 6-byte head.
    if (!PlayWmfRecord(player, function, TWmfRecord(file.substr(at + 6, bytes - 6)))) return false;
    // The player passed its point or pixel budget: the whole read fails.
    if (player.Overflowed()) return false;
    at += bytes;
  }
  return true;
}

}  // namespace pdf
