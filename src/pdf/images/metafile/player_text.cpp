// The device context's text: font families by face name, and lines of
// text placed glyph by glyph along their baseline.

#include <cmath>
#include <string>
#include <utility>

#include "pdf/images/metafile/player.h"

namespace pdf {
namespace {

// Proportions of a sans face like the ones metafiles name most (Arial):
// the em of a cell height, ascent and descent, and an average advance
// for text whose record gives no advances.
constexpr double kEmPerCell = 1 / 1.15;
constexpr double kAscent = 0.905;
constexpr double kDescent = 0.212;
constexpr double kAverageAdvance = 0.55;
// The em of the default font, in device pixels.
constexpr double kDefaultEmPixels = 13;

constexpr std::uint32_t kAlignHorizontalMask = 6;
constexpr std::uint32_t kAlignRight = 2;
constexpr std::uint32_t kAlignCentre = 6;
constexpr std::uint32_t kAlignVerticalMask = 24;
constexpr std::uint32_t kAlignBottom = 8;
constexpr std::uint32_t kAlignBaseline = 24;

// Only ASCII A to Z are folded, enough for the face-name matches below.
std::u16string Lower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

}  // namespace

TMetaFontFamily FontFamilyOf(const std::u16string& faceName, std::uint8_t pitchAndFamily) {
  const std::u16string name = Lower(faceName);
  const auto has = [&](std::u16string_view part) { return name.find(part) != std::u16string::npos; };
  // Checks run mono, sans, serif in turn, so a name holding both "sans" and "serif" is Sans. An
  // unmatched non-empty name is Sans, and only an empty one falls back to the family bits.
  if (has(u"courier") || has(u"mono") || has(u"consol") || has(u"console") || has(u"typewriter")) {
    return TMetaFontFamily::Mono;
  }
  if (has(u"sans") || has(u"arial") || has(u"helvet") || has(u"verdana") || has(u"tahoma") || has(u"calibri") ||
      has(u"segoe")) {
    return TMetaFontFamily::Sans;
  }
  if (has(u"times") || has(u"roman") || has(u"serif") || has(u"georgia") || has(u"garamond") ||
      has(u"cambria") || has(u"book")) {
    return TMetaFontFamily::Serif;
  }
  if (!name.empty()) return TMetaFontFamily::Sans;
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return TMetaFontFamily::Serif;  // roman
    case 0x30: return TMetaFontFamily::Mono;   // modern
    default: return TMetaFontFamily::Sans;
  }
}

void TMetafilePlayer::TextOut(TMetaPoint reference, const std::u32string& text, const std::vector<double>& advances,
                              std::uint32_t options, const std::optional<std::array<double, 4>>& rectangle) {
  if (FInPath || !Count(text.size() + 4)) return;
  // The opaque rectangle is painted even when the text itself is then skipped for a symbol font or
  // glyph indices.
  if ((options & kTextOpaque) && rectangle) {
    const auto& r = *rectangle;
    const TMetaPoint corners[] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    TMetaPath path;
    AddPolyline(path, corners, true);
    Paint(std::move(path), FState.BkColour, std::nullopt);
  }
  const TMetaFont& font = FState.Font;
  if (text.empty() || font.Symbol || (options & kTextGlyphIndices)) return;
  // Clipped text: the rectangle narrows the clip for this text alone.
  const std::int32_t clip = FState.Clip;
  if ((options & kTextClipped) && rectangle) {
    const auto& r = *rectangle;
    IntersectClipRect(r[0], r[1], r[2], r[3]);
  }
  PlaceText(reference, text, advances);
  FState.Clip = clip;
}

void TMetafilePlayer::PlaceText(TMetaPoint reference, const std::u32string& text, const std::vector<double>& advances) {
  const TMetaFont& font = FState.Font;

  // The baseline runs along the logical x axis turned by the escapement
  // (counterclockwise on the screen); glyphs stand up from it.
  const TMetaMatrix full = Compose(FState.World, PageTransform());
  const TMetaPoint xAxis{full.M11, full.M12}, yAxis{full.M21, full.M22};
  const double xLength = std::hypot(xAxis.X, xAxis.Y), yLength = std::hypot(yAxis.X, yAxis.Y);
  if (!(xLength > 0) || !(yLength > 0) || !std::isfinite(xLength) || !std::isfinite(yLength)) return;
  // Escapement is in tenths of a degree: 900 is 90°. The unit x axis is turned by −angle in y-down
  // device space, which is counterclockwise on screen, and up comes out as (0, −1) for a direction
  // of (1, 0).
  const double angle = font.Escapement / 10 * std::acos(-1.0) / 180;
  const double ux = xAxis.X / xLength, uy = xAxis.Y / xLength;
  const TMetaPoint direction{ux * std::cos(angle) + uy * std::sin(angle), -ux * std::sin(angle) + uy * std::cos(angle)};
  const TMetaPoint up{direction.Y, -direction.X};

  TMetaText line;
  line.ShapesBefore = FPicture.Shapes.size();
  line.Sequence = FSequence++;
  line.Clip = FState.Clip;
  line.Characters = text;
  // A negative height is the em, a positive one the cell: Height 23 with a y scale of 1 gives an
  // em of 20; zero takes 13 screen pixels in device units.
  line.Size = font.Height < 0   ? -font.Height * yLength
              : font.Height > 0 ? font.Height * kEmPerCell * yLength
                                : kDefaultEmPixels * FPicture.DeviceUnitsPerInch / kScreenDpi;
  double width = 0, logicalWidth = 0;
  // Offsets are each glyph's start along the baseline; logical advances scale by the x axis
  // length, and missing ones take 0.55 em.
  for (std::size_t i = 0; i < text.size(); ++i) {
    line.Offsets.push_back(width);
    const double advance = i < advances.size() ? advances[i] * xLength : line.Size * kAverageAdvance;
    width += advance;
    logicalWidth += advance / xLength;
  }

  const bool fromCurrent = (FState.TextAlign & kTextUpdateCurrent) != 0;
  const TMetaPoint start = ToDevice(fromCurrent ? FState.Current : reference);
  // With update-current the pen moves by the logical width along x only, whatever the escapement.
  if (fromCurrent) FState.Current.X += logicalWidth;
  double along = 0, above = 0;
  switch (FState.TextAlign & kAlignHorizontalMask) {
    case kAlignRight: along = -width; break;
    case kAlignCentre: along = -width / 2; break;
    default: break;
  }
  // Above is measured along up: bottom alignment lifts the baseline by the descent, and top lowers
  // it by the ascent, 18.1 units for a 20-unit em.
  switch (FState.TextAlign & kAlignVerticalMask) {
    case kAlignBaseline: break;
    case kAlignBottom: above = kDescent * line.Size; break;
    default: above = -kAscent * line.Size; break;  // top
  }
  line.Origin = {start.X + direction.X * along + up.X * above, start.Y + direction.Y * along + up.Y * above};
  if (FState.BkOpaque && FinitePoint(line.Origin) && std::isfinite(width)) {
    // The cells behind the text take the background colour.
    const auto at = [&](double forward, double upward) {
      return TMetaPoint{line.Origin.X + direction.X * forward + up.X * upward,
                        line.Origin.Y + direction.Y * forward + up.Y * upward};
    };
    TMetaPath cells;
    cells.MoveTo(at(0, kAscent * line.Size));
    cells.LineTo(at(width, kAscent * line.Size));
    cells.LineTo(at(width, -kDescent * line.Size));
    cells.LineTo(at(0, -kDescent * line.Size));
    cells.Close();
    Paint(std::move(cells), FState.BkColour, std::nullopt);
    // Read again so the background cells count as drawn before the text.
    line.ShapesBefore = FPicture.Shapes.size();
  }
  line.Direction = direction;
  line.Up = up;
  line.Colour = FState.TextColour;
  line.Family = font.Family;
  line.Bold = font.Weight >= 600;
  line.Italic = font.Italic;
  // A line whose origin, size or width is not finite is dropped, though its sequence number is
  // already taken.
  if (!FinitePoint(line.Origin) || !std::isfinite(line.Size) || !std::isfinite(width)) return;
  FPicture.Texts.push_back(std::move(line));
}

}  // namespace pdf
