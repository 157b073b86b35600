/*
 * Turns the text a frame draws into runs of glyphs in device space. AddStaticText and AddEditText
 * turn laid-out glyphs into candidates, each with a baseline and a natural width. AddGlyphs chains
 * candidates that sit on one baseline, close enough together, into TextRuns, and keeps only glyphs
 * whose box centre lies in every pushed clip. runs_, boxes_ and hidden_ stay parallel, per run and
 * per glyph. CloseMask marks glyphs added since the matching OpenMask that the mask leaves
 * uncovered, and Finish maps the runs to user space, drops the hidden glyphs and resets every
 * member.
 */
#include "engine/raster/text_collector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/parse/font.h"
#include "engine/raster/shape_path_cache.h"

namespace engine {

namespace {

// The side bearing fonts commonly leave right of a glyph's outline, in
// ems: an outline's right edge plus this is its advance when the font
// carries no advances of its own.
constexpr double kRightBearingEm = 1.0 / 20;

// Besides space and tab, this counts U+00A0, U+3000 and the U+2000–U+200B range, so wide, thin and
// zero-width spaces all count as blanks.
bool IsWhitespace(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B); }

bool IsSpace(const TextGlyph& glyph) {
  // Empty text is not a space, so a glyph with no text never suppresses a word break.
  return !glyph.text.empty() && std::all_of(glyph.text.begin(), glyph.text.end(), IsWhitespace);
}

bool Hidden(const ColorTransform& cx, const ColorTransform& groupCx, Rgba color) {
  // The glyph's own transform is applied first, then the group's; if either brings alpha to 0 the
  // glyph is never shown and is dropped before runs are formed.
  return groupCx.Apply(cx.Apply(color)).a == 0;
}

// How wide the glyph is without the room the movie leaves after it: the
// font's advance, or else its outline's right edge and a side bearing.
double NaturalAdvance(const StaticGlyph& glyph, ShapePathCache* paths) {
  const Font& font = *glyph.font;
  const double scale = glyph.height / font.emSquare;
  // The font's advance is scaled from em units to the glyph height: with height 240 and emSquare
  // 1024, an advance of 512 gives 120.
  if (font.hasLayout && glyph.index < font.advances.size()) return font.advances[glyph.index] * scale;
  // Without a cache the shape is prepared just for this measurement.
  std::shared_ptr<const PreparedShape> prepared =
      paths ? paths->For(*glyph.shape) : std::make_shared<const PreparedShape>(PrepareShape(*glyph.shape));
  bool inked = false;
  double right = 0;
  for (const PreparedGroup& group : prepared->groups) {
    if (group.empty) continue;
    // The first inked group sets `right` outright, so an outline lying wholly left of 0 keeps its
    // negative edge instead of being clamped to 0.
    right = inked ? std::max(right, group.xmax) : group.xmax;
    inked = true;
  }
  // A glyph without outline (a space) is as wide as the pen moves.
  if (!inked) return glyph.advance;
  // For example, xmax 800 with scale 240/1024 gives 187.5, and 240/20 = 12 is added for the
  // bearing, making 199.5.
  return right * scale + kRightBearingEm * glyph.height;
}

std::optional<Matrix> Inverted(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  // A singular matrix, such as one with a zero scale, has no inverse and gives nullopt.
  if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return Matrix{c.xx, c.yx, c.xy, c.yy, c.x0, c.y0};
}

// Whether the coverage surface (device offset `ox`, `oy`, pattern matrix
// `toPattern`) has any coverage inside the device box.
bool AnyCoverage(cairo_surface_t* surface, const cairo_matrix_t& toPattern, const DeviceBox& box) {
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(surface, &ox, &oy);
  // The four corners of the box are mapped into the pattern's space, shifted by the surface's
  // device offset, and their bounding rectangle is taken.
  double xs[4] = {box.x0, box.x1, box.x0, box.x1}, ys[4] = {box.y0, box.y0, box.y1, box.y1};
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&toPattern, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i] + ox), x1 = std::max(x1, xs[i] + ox);
    y0 = std::min(y0, ys[i] + oy), y1 = std::max(y1, ys[i] + oy);
  }
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  // The rectangle is widened outward to whole pixels and clamped to the surface, so a box lying
  // off the surface scans nothing and yields false.
  const int left = static_cast<int>(std::clamp(std::floor(x0), 0.0, static_cast<double>(width)));
  const int right = static_cast<int>(std::clamp(std::ceil(x1), 0.0, static_cast<double>(width)));
  const int top = static_cast<int>(std::clamp(std::floor(y0), 0.0, static_cast<double>(height)));
  const int bottom = static_cast<int>(std::clamp(std::ceil(y1), 0.0, static_cast<double>(height)));
  // The flush makes pending drawing visible in the data before it is read.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const bool a8 = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
  for (int y = top; y < bottom; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = left; x < right; ++x) {
      // In ARGB32 alpha is the top byte of each native 32-bit pixel, and in A8 it is the byte
      // itself.
      const unsigned alpha = a8 ? row[x] : reinterpret_cast<const std::uint32_t*>(row)[x] >> 24;
      if (alpha != 0) return true;
    }
  }
  return false;
}

// A surface whose pixels can be read: an image surface holding alpha.
cairo_surface_t* ReadableCoverage(cairo_pattern_t* coverage) {
  cairo_surface_t* surface = nullptr;
  // The surface pointer belongs to the pattern; cairo_pattern_get_surface adds no reference.
  if (!coverage || cairo_pattern_get_surface(coverage, &surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_A8 && format != CAIRO_FORMAT_ARGB32) return nullptr;
  // A surface without data gives null, and CloseMask then tests the mask's bounds alone.
  return cairo_image_surface_get_data(surface) ? surface : nullptr;
}

}  // namespace

void TextCollector::AddStaticText(std::uint16_t characterId, const StaticText& text, const Matrix& toDevice,
                                  const ColorTransform& cx, const ColorTransform& groupCx, const FontLookup& fonts,
                                  ShapePathCache* paths) {
  std::vector<Candidate> glyphs;
  std::size_t count = 0;
  for (const TextRecord& record : text.records) count += record.glyphs.size();
  // Reserved for the largest possible count; hidden and unmapped glyphs are skipped later, so
  // fewer may be pushed.
  glyphs.reserve(count);
  LayOutStaticText(text, fonts, [&](const StaticGlyph& placed) {
    if (Hidden(cx, groupCx, placed.color)) return;
    const char32_t character = placed.font->UnicodeOf(placed.index);
    // A glyph that maps to character 0 has no text to offer and is left out.
    if (character == 0) return;
    Candidate candidate;
    TextGlyph& glyph = candidate.glyph;
    glyph.fontId = placed.fontId;
    glyph.glyphId = placed.index;
    glyph.code = placed.font->CodeOf(placed.index);
    glyph.text.assign(1, character);
    glyph.size = placed.height;
    glyph.x = placed.x;
    glyph.advance = placed.advance;
    // The baseline stays in the text's own space; AddGlyphs turns it into the run's y offset.
    candidate.baseline = placed.y;
    candidate.natural = NaturalAdvance(placed, paths);
    glyphs.push_back(std::move(candidate));
  });
  // Glyph positions are in the text's space, so its own matrix is applied before the character's.
  AddGlyphs(TextRun::Source::kStaticText, characterId, toDevice * text.matrix, glyphs);
}

void TextCollector::AddEditText(std::uint16_t characterId, const EditText&, const FieldLayout& layout,
                                const Matrix& toDevice, const ColorTransform& cx, const ColorTransform& groupCx) {
  std::vector<Candidate> glyphs;
  // Both the box width and the natural width are the distance to the next glyph, so glyphs in a
  // piece touch end to end with a gap of 0. Glyphs with empty text are dropped.
  auto add = [&glyphs](const PlacedText& piece, TextGlyph glyph, double x, double width) {
    if (glyph.text.empty()) return;
    glyph.size = piece.format->size;
    glyph.x = piece.x + x;
    glyph.advance = width;
    Candidate candidate;
    candidate.glyph = std::move(glyph);
    candidate.baseline = piece.baseline;
    candidate.natural = width;
    glyphs.push_back(std::move(candidate));
  };
  for (const PlacedText& piece : layout.pieces) {
    if (Hidden(cx, groupCx, piece.format->color)) continue;
    for (std::size_t i = 0; i < piece.outlines.size(); ++i) {
      const PlacedText::Outline& outline = piece.outlines[i];
      if (!outline.glyph) continue;
      // The last outline of a piece extends to the piece's width.
      const double next = i + 1 < piece.outlines.size() ? piece.outlines[i + 1].x : piece.width;
      TextGlyph glyph;
      glyph.fontId = piece.fontId;
      glyph.glyphId = outline.index;
      glyph.code = piece.font ? piece.font->CodeOf(outline.index) : 0;
      glyph.text.assign(1, outline.character);
      add(piece, std::move(glyph), outline.x, next - outline.x);
    }
    double runStart = 0;  // drawing places the runs from the piece's x
    for (const ShapedRun& run : piece.runs) {
      for (std::size_t j = 0; j < run.glyphs.size(); ++j) {
        const double x = run.glyphs[j].x;
        // The last glyph of a shaped run ends where the run does, at the sum of the advances of
        // the runs so far.
        const double next = j + 1 < run.glyphs.size() ? run.glyphs[j + 1].x : runStart + run.advance;
        TextGlyph glyph;
        // Glyphs from a face that is not embedded get fontId 0.
        glyph.fontId = run.face && run.face->embedded ? piece.fontId : 0;
        glyph.glyphId = static_cast<std::uint32_t>(run.glyphs[j].index);
        // A glyph beyond glyphText has no text, and add drops it.
        if (j < run.glyphText.size()) glyph.text = run.glyphText[j];
        add(piece, std::move(glyph), x, next - x);
      }
      runStart += run.advance;
    }
  }
  // Drawing shows the text inside the box less its gutter.
  const RectTwips& b = layout.bounds;
  const double left = b.xmin + kFieldGutter, top = b.ymin + kFieldGutter;
  // The clip is the bounds inset by the gutter on every side, never narrower than zero. It is
  // popped right after AddGlyphs, so it applies only to this field's glyphs.
  PushClip(toDevice, left, top, left + std::max(0.0, static_cast<double>(b.Width()) - 2 * kFieldGutter),
           top + std::max(0.0, static_cast<double>(b.Height()) - 2 * kFieldGutter));
  AddGlyphs(TextRun::Source::kTextField, characterId, toDevice, glyphs);
  PopClip();
}

void TextCollector::AddGlyphs(TextRun::Source source, std::uint16_t characterId, const Matrix& textToDevice,
                              std::vector<Candidate>& glyphs) {
  TextRun run;
  // Keeps the run's glyphs whose box's centre the clips show (moved, not
  // copied), with their boxes.
  auto close = [&] {
    std::vector<DeviceBox> boxes;
    boxes.reserve(run.glyphs.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const DeviceBox box = BoxOf(run, run.glyphs[i]);
      if (!InClips((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2)) continue;
      boxes.push_back(box);
      if (kept != i) run.glyphs[kept] = std::move(run.glyphs[i]);
      ++kept;
    }
    run.glyphs.erase(run.glyphs.begin() + static_cast<std::ptrdiff_t>(kept), run.glyphs.end());
    if (kept == 0) return;
    // hidden_ gets one false entry per kept glyph, matching boxes_, so CloseMask can index all
    // three by run and glyph.
    hidden_.emplace_back(kept, false);
    boxes_.push_back(std::move(boxes));
    runs_.push_back(std::move(run));
  };
  // What the next glyph is measured against, kept apart from the glyph,
  // which moves into the run.
  struct Previous {
    double baseline = 0, size = 0, x = 0, natural = 0;
    bool space = false;
  };
  std::optional<Previous> last;
  for (Candidate& candidate : glyphs) {
    bool continues = false;
    // Baselines must be exactly equal; any other value starts a new run.
    if (last && candidate.baseline == last->baseline) {
      const double em = last->size;
      const double gap = candidate.glyph.x - (last->x + last->natural);
      // The gap is measured in ems of the previous glyph, and the next glyph may overlap it by up
      // to kBacktrackEm. For example, a previous glyph at x=0 with natural width 100 and a next
      // glyph at x=200 leave a gap of 100.
      continues = gap <= kColumnGapEm * em && gap >= -kBacktrackEm * em;
      if (continues && gap > kWordGapEm * em && !last->space && !IsSpace(candidate.glyph)) {
        candidate.glyph.wordBreak = true;
        TextGlyph& previous = run.glyphs.back();
        // At a word break the previous glyph's advance is cut to its natural width (never below 0)
        // so its box does not span the gap. With natural 100 and advance 300 it becomes 100.
        previous.advance = std::max(0.0, std::min(last->natural, previous.advance));
      }
    }
    if (!continues) {
      if (!run.glyphs.empty()) close();
      // The run's matrix moves down by the baseline, so in run space each glyph sits at y = 0.
      run = TextRun{source, characterId, textToDevice * Matrix{1, 0, 0, 1, 0, candidate.baseline}, {}};
    }
    last = Previous{candidate.baseline, candidate.glyph.size, candidate.glyph.x, candidate.natural,
                    IsSpace(candidate.glyph)};
    run.glyphs.push_back(std::move(candidate.glyph));
  }
  if (!run.glyphs.empty()) close();
}

DeviceBox TextCollector::BoxOf(const TextRun& run, const TextGlyph& glyph) const {
  // A negative advance gives a box of zero width, not an inverted one.
  const double xs[2] = {glyph.x, glyph.x + std::max(0.0, glyph.advance)};
  // The box spans from kGlyphAscentEm ems above the baseline to kGlyphDescentEm ems below it,
  // scaled by the glyph size.
  const double ys[2] = {-kGlyphAscentEm * glyph.size, kGlyphDescentEm * glyph.size};
  DeviceBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (double x : xs)
    for (double y : ys) {
      double dx, dy;
      run.matrix.Apply(x, y, dx, dy);
      box.x0 = std::min(box.x0, dx), box.x1 = std::max(box.x1, dx);
      box.y0 = std::min(box.y0, dy), box.y1 = std::max(box.y1, dy);
    }
  return box;
}

bool TextCollector::InClips(double x, double y) const {
  // The point must lie in every clip, and an empty stack shows everything.
  for (const Clip& clip : clips_) {
    if (!clip.usable) return false;  // a degenerate clip shows nothing
    double cx, cy;
    clip.fromDevice.Apply(x, y, cx, cy);
    if (!(cx >= clip.x0 && cx <= clip.x1 && cy >= clip.y0 && cy <= clip.y1)) return false;
  }
  return true;
}

void TextCollector::PushClip(const Matrix& toDevice, double x0, double y0, double x1, double y1) {
  Clip clip;
  if (const std::optional<Matrix> inverse = Inverted(toDevice)) {
    clip.fromDevice = *inverse;
    clip.usable = true;
  }
  // The corners are put in order, so they may be passed either way round. A clip that cannot be
  // used is still pushed, so that it pairs with PopClip.
  clip.x0 = std::min(x0, x1), clip.x1 = std::max(x0, x1);
  clip.y0 = std::min(y0, y1), clip.y1 = std::max(y0, y1);
  clips_.push_back(clip);
}

void TextCollector::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
}

// Masks nest: each records the number of runs at its start, so an inner mask's runs are also
// judged by every outer mask.
void TextCollector::OpenMask() { maskStarts_.push_back(runs_.size()); }

void TextCollector::CloseMask(cairo_pattern_t* coverage, const DeviceBox& bounds) {
  // A CloseMask without a matching OpenMask does nothing.
  if (maskStarts_.empty()) return;
  const std::size_t start = maskStarts_.back();
  maskStarts_.pop_back();
  cairo_surface_t* surface = ReadableCoverage(coverage);
  cairo_matrix_t toPattern;
  if (surface) cairo_pattern_get_matrix(coverage, &toPattern);
  for (std::size_t r = start; r < runs_.size(); ++r)
    for (std::size_t g = 0; g < boxes_[r].size(); ++g) {
      // A glyph that an inner mask already hid stays hidden.
      if (hidden_[r][g]) continue;
      const DeviceBox& box = boxes_[r][g];
      // The box is tested against the mask's bounds and, when the coverage is readable, against
      // its pixels; otherwise the bounds alone decide.
      hidden_[r][g] = !box.Intersects(bounds) || (surface && !AnyCoverage(surface, toPattern, box));
    }
}

FrameText TextCollector::Finish(const Matrix& deviceToUser) {
  FrameText text;
  text.runs.reserve(runs_.size());
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    TextRun& run = runs_[r];
    run.matrix = deviceToUser * run.matrix;
    // The glyphs no mask hides, moved up in place.
    std::size_t kept = 0;
    for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
      if (hidden_[r][g]) continue;
      TextGlyph& glyph = run.glyphs[g];
      // The origin is the glyph's baseline point, at y = 0 in run space, mapped into user space.
      run.matrix.Apply(glyph.x, 0, glyph.originX, glyph.originY);
      if (kept != g) run.glyphs[kept] = std::move(glyph);
      ++kept;
    }
    run.glyphs.erase(run.glyphs.begin() + static_cast<std::ptrdiff_t>(kept), run.glyphs.end());
    if (kept == 0) continue;
    // Masks may have removed the glyph that came before, so the first glyph kept never begins with
    // a break.
    run.glyphs.front().wordBreak = false;  // a run begins with a word
    text.runs.push_back(std::move(run));
  }
  runs_.clear();
  boxes_.clear();
  hidden_.clear();
  maskStarts_.clear();
  clips_.clear();
  return text;
}

}  // namespace engine
