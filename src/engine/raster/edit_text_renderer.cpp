#include "engine/raster/edit_text_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/parse/font.h"
#include "engine/raster/glyph_coverage_cache.h"
#include "engine/raster/shape_renderer.h"
#include "engine/raster/stroke_style.h"

namespace engine {

namespace {

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000; }

// The characters a line may break after: spaces, and between CJK
// ideographs, which Flash wraps without spaces.
bool IsIdeograph(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFFEF);
}

struct LineMetrics {
  double ascent = 0, descent = 0;
};

// Measures and shapes pieces of text in one format, in the field's font
// (outlines) or a device font.
class Shaper {
 public:
  Shaper(const EditText& field, const FontLookup& fonts) : field_(field) {
    if (!field.useOutlines || !fonts) return;
    if (field.fontId) fieldFont_ = Usable(fonts(*field.fontId));
    if (field.embeddedFonts)
      for (std::uint16_t id : *field.embeddedFonts)
        if (const DrawableFont f = Usable(fonts(id)); f.font) embedded_.push_back(f);
  }

  // With outlines on, the embedded font of the format's name and style
  // (the movie embeds bold and italic as fonts of their own), else the
  // field's font when the format names it or nothing; no font means a
  // device font.
  DrawableFont OutlineFontFor(const CharFormat& f) const {
    if (!field_.useOutlines) return {};
    const std::string face = f.face.empty() && fieldFont_.font ? TrimmedFontName(fieldFont_.font->name) : f.face;
    for (const DrawableFont& font : embedded_)
      if (TrimmedFontName(font.font->name) == face && font.font->bold == f.bold && font.font->italic == f.italic) return font;
    if (fieldFont_.font && TrimmedFontName(fieldFont_.font->name) == face) return fieldFont_;
    for (const DrawableFont& font : embedded_)
      if (TrimmedFontName(font.font->name) == face) return font;
    return {};
  }

  LineMetrics Metrics(const CharFormat& f) const {
    const DrawableFont drawable = OutlineFontFor(f);
    const Font* font = drawable.font;
    if (font && !drawable.face) {
      if (font->hasLayout && font->ascent + font->descent > 0)
        return {font->ascent * f.size / font->emSquare, font->descent * f.size / font->emSquare};
      return {f.size * 0.9, f.size * 0.22};
    }
    const DeviceMetrics m = FaceFor(drawable, f).Metrics(f.size);
    if (m.ascent + m.descent <= 0) return {f.size * 0.9, f.size * 0.22};
    return {m.ascent, m.descent};
  }

  PlacedText Shape(const std::u32string& text, const CharFormat& f) const {
    PlacedText piece;
    piece.format = &f;
    const DrawableFont drawable = OutlineFontFor(f);
    piece.fontId = drawable.id;
    const Font* font = drawable.font;
    if (font && !drawable.face) {
      piece.font = font;
      piece.scale = f.size / font->emSquare;
      double x = 0;
      char32_t previous = 0;
      for (char32_t c : text) {
        const int index = c <= 0xFFFF ? font->GlyphForCode(static_cast<std::uint16_t>(c)) : -1;
        if (index < 0) continue;  // a character the movie did not embed
        if (f.kerning && previous) x += Kerning(*font, previous, c) * piece.scale;
        piece.outlines.push_back({font->Glyph(static_cast<std::size_t>(index)), x, static_cast<std::uint32_t>(index), c});
        // Flash keeps each scaled advance in whole twips, dropping the
        // fraction: over a line the text comes out slightly narrower than
        // the exact sum.
        x += std::floor(Advance(*font, static_cast<std::size_t>(index), f.size)) + f.letterSpacing;
        previous = c;
      }
      piece.width = x;
      return piece;
    }
    piece.runs = FaceFor(drawable, f).Shape(text, f.size);
    double x = 0;
    for (ShapedRun& run : piece.runs) {
      for (cairo_glyph_t& g : run.glyphs) g.x += x;
      x += run.advance;
    }
    piece.width = x;
    return piece;
  }

 private:
  // The faces text in a device font, or in a DefineFont4 font's own face,
  // is shaped with.
  static const DeviceFontSet& FaceFor(const DrawableFont& font, const CharFormat& f) {
    if (font.face) return *font.face;
    return *DeviceFontSet::Get(f.face, f.bold, f.italic);
  }

  // The font's adjustment for the pair, in EM units.
  static double Kerning(const Font& font, char32_t left, char32_t right) {
    if (left > 0xFFFF || right > 0xFFFF) return 0;
    return font.KerningFor(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right));
  }

  static double Advance(const Font& font, std::size_t index, double size) {
    if (font.hasLayout && index < font.advances.size()) return font.advances[index] * size / font.emSquare;
    if (index < font.glyphBounds.size()) return font.glyphBounds[index].xmax * size / font.emSquare;
    if (const engine::Shape* glyph = font.Glyph(index)) {
      const RectTwips b = glyph->Bounds();
      if (b.xmax > b.xmin) return (b.xmax + font.emSquare / 20) * size / font.emSquare;
    }
    return size / 3;
  }

  // Fonts with outlines, or with font data FreeType could open.
  static DrawableFont Usable(const DrawableFont& f) {
    return f.font && (f.font->GlyphCount() > 0 || f.face) ? f : DrawableFont();
  }

  const EditText& field_;
  DrawableFont fieldFont_;
  std::vector<DrawableFont> embedded_;
};

// A breakable unit: a word with the spaces after it, possibly in several
// formats.
struct Chunk {
  // The text each piece is shaped from (characters [from, to) of a shared
  // string), kept so that a word too long for its line can be cut.
  struct Source {
    std::shared_ptr<const std::u32string> text;
    std::size_t from = 0, to = 0;
    const CharFormat* format = nullptr;
    LineMetrics metrics;
    bool spaces = false;
    std::size_t Size() const { return to - from; }
  };
  std::vector<Source> sources;
  // The rest of a cut word stays unshaped until its line is laid out, so
  // that cutting a long word costs only the characters of each line.
  bool shaped = true;
  std::vector<PlacedText> pieces;
  double width = 0;         // with the trailing spaces
  double inkWidth = 0;      // without them
  LineMetrics metrics;
};

// Places the paragraphs of `out` in the box `out.bounds`.
class Layouter {
 public:
  Layouter(const EditText& field, const Shaper& shaper, FieldLayout& out)
      : field_(field), shaper_(shaper), out_(out), box_(out.bounds) {}

  void Run() {
    out_.pieces.clear();
    out_.lineExtents.clear();
    out_.lines = 0;
    out_.textWidth = 0;
    const double top = box_.ymin + kFieldGutter;
    y_ = bottom_ = top;
    for (const TextParagraph& p : out_.paragraphs) LayOutParagraph(p);
    out_.textHeight = bottom_ - top;
  }

 private:
  std::vector<Chunk> Chunks(const TextParagraph& p) {
    std::vector<Chunk> chunks;
    Chunk chunk;
    bool inSpaces = false;
    auto flush = [&] {
      if (!chunk.pieces.empty()) chunks.push_back(std::move(chunk));
      chunk = Chunk();
      inSpaces = false;
    };
    for (const TextSpan& span : p.spans) {
      const LineMetrics m = shaper_.Metrics(span.format);
      std::u32string text;
      bool textSpaces = false;
      auto emit = [&] {
        if (text.empty()) return;
        const std::size_t size = text.size();
        Append(chunk, {std::make_shared<const std::u32string>(std::move(text)), 0, size, &span.format, m, textSpaces});
        text.clear();
      };
      for (char32_t c : span.text) {
        if (field_.password) c = '*';
        if (c == '\t') c = ' ';
        if (c < 0x20) continue;
        const bool space = IsSpace(c);
        if (!space && inSpaces) {
          emit();
          flush();
        }
        if (space != textSpaces) {
          emit();
          textSpaces = space;
        }
        if (space) inSpaces = true;
        text.push_back(c);
        if (!space && IsIdeograph(c)) {
          emit();
          flush();
        }
      }
      emit();
    }
    flush();
    return chunks;
  }

  // Shapes `source` and adds it at the end of the chunk.
  void Append(Chunk& chunk, Chunk::Source source) const {
    PlacedText piece = shaper_.Shape(source.text->substr(source.from, source.Size()), *source.format);
    chunk.width += piece.width;
    if (!source.spaces) chunk.inkWidth = chunk.width;
    chunk.metrics.ascent = std::max(chunk.metrics.ascent, source.metrics.ascent);
    chunk.metrics.descent = std::max(chunk.metrics.descent, source.metrics.descent);
    chunk.pieces.push_back(std::move(piece));
    chunk.sources.push_back(std::move(source));
  }

  static std::size_t Letters(const Chunk& chunk) {
    std::size_t letters = 0;
    for (const Chunk::Source& source : chunk.sources)
      if (!source.spaces) letters += source.Size();
    return letters;
  }

  // The chunk's first `count` characters of word, shaped; the whole chunk
  // with its spaces when `count` takes every character.
  Chunk Head(const Chunk& chunk, std::size_t count) const {
    Chunk head;
    const bool whole = count >= Letters(chunk);
    for (const Chunk::Source& source : chunk.sources) {
      Chunk::Source part = source;
      if (!source.spaces) {
        part.to = source.from + std::min(count, source.Size());
        count -= part.Size();
      } else if (!whole) {
        part.to = part.from;
      }
      if (part.Size() > 0) Append(head, std::move(part));
    }
    return head;
  }

  // What follows the first `count` characters of word, unshaped.
  static Chunk Rest(const Chunk& chunk, std::size_t count) {
    Chunk rest;
    rest.shaped = false;
    for (const Chunk::Source& source : chunk.sources) {
      Chunk::Source part = source;
      const std::size_t skip = source.spaces ? 0 : std::min(count, source.Size());
      part.from += skip;
      count -= skip;
      if (part.Size() > 0) rest.sources.push_back(std::move(part));
    }
    return rest;
  }

  // Fits the chunk at `at` to a line of `available` twips: a word wider
  // than a whole line is broken where the line ends, as Flash does in a
  // field that wraps. The first part keeps as many characters as fit (at
  // least one) and the rest goes on to the next line. Only prefixes up to
  // about twice the part that fits are shaped.
  void FitWord(std::vector<Chunk>& chunks, std::size_t at, double available) const {
    const Chunk& chunk = chunks[at];
    if (chunk.shaped && chunk.inkWidth <= available) return;
    const std::size_t letters = Letters(chunk);
    auto fits = [&](std::size_t count) { return Head(chunk, count).inkWidth <= available; };
    // Widths grow with the characters taken: double until a prefix is too
    // wide, then halve the gap.
    std::size_t good = 1, bad = 0;  // no prefix found too wide yet
    for (std::size_t count = 2; count <= letters; count = std::min(2 * count, letters)) {
      if (!fits(count)) {
        bad = count;
        break;
      }
      good = count;
      if (count == letters) break;
    }
    if (bad == 0) {
      chunks[at] = Head(chunk, letters);
      return;
    }
    while (bad - good > 1) {
      const std::size_t middle = good + (bad - good) / 2;
      (fits(middle) ? good : bad) = middle;
    }
    Chunk rest = Rest(chunk, good);
    chunks[at] = Head(chunk, good);
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(rest));
  }

  void LayOutParagraph(const TextParagraph& p) {
    const double boxWidth = static_cast<double>(box_.Width()) - 2 * kFieldGutter;
    const double bulletIndent = p.bullet ? p.lineFormat.size * 1.5 + 20 * 15 : 0;
    std::vector<Chunk> chunks = Chunks(p);
    std::size_t next = 0;
    bool first = true;
    do {
      const double start = p.leftMargin + bulletIndent + (first ? p.indent : 0);
      const double available = boxWidth - start - p.rightMargin;
      std::vector<Chunk*> line;
      double width = 0, ink = 0;
      while (next < chunks.size()) {
        if (field_.wordWrap && (!chunks[next].shaped || width + chunks[next].inkWidth > available)) {
          if (!line.empty()) break;
          FitWord(chunks, next, available);
        }
        Chunk& c = chunks[next];
        line.push_back(&c);
        ink = width + c.inkWidth;
        width += c.width;
        ++next;
      }
      // Justified text spreads every line but a paragraph's last.
      const bool spread = p.align == TextAlign::kJustify && next < chunks.size();
      PlaceLine(p, line, start, available, ink, first, spread);
      out_.textWidth = std::max(out_.textWidth, start + ink + p.rightMargin);
      first = false;
    } while (next < chunks.size());
  }

  void PlaceLine(const TextParagraph& p, const std::vector<Chunk*>& line, double start, double available, double ink,
                 bool firstLine, bool spread) {
    LineMetrics m;
    for (const Chunk* c : line) {
      m.ascent = std::max(m.ascent, c->metrics.ascent);
      m.descent = std::max(m.descent, c->metrics.descent);
    }
    if (line.empty()) m = shaper_.Metrics(p.lineFormat);
    const double baseline = y_ + m.ascent;
    double x = box_.xmin + kFieldGutter + start;
    if (p.align == TextAlign::kRight) x += available - ink;
    else if (p.align == TextAlign::kCenter) x += (available - ink) / 2;
    const double gap = spread ? JustifyGap(line, available - ink) : 0;
    if (p.bullet && firstLine) {
      PlacedText bullet = shaper_.Shape(U"\u2022", line.empty() ? p.lineFormat : *line.front()->pieces.front().format);
      bullet.x = box_.xmin + kFieldGutter + p.leftMargin + p.indent + p.lineFormat.size * 0.5;
      bullet.baseline = baseline;
      out_.pieces.push_back(std::move(bullet));
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Chunk* c = line[i];
      for (const PlacedText& piece : c->pieces) {
        PlacedText placed = piece;
        placed.x = x;
        placed.baseline = baseline;
        x += piece.width;
        out_.pieces.push_back(std::move(placed));
      }
      if (i + 1 < line.size() && c->width > c->inkWidth) x += gap;
    }
    out_.lineExtents.push_back({y_, baseline + m.descent});
    bottom_ = baseline + m.descent;
    y_ = bottom_ + p.leading;
    ++out_.lines;
  }

  // The room added at each space between the line's words so that the
  // line fills the width: the words move, the spaces' glyphs do not grow.
  static double JustifyGap(const std::vector<Chunk*>& line, double spare) {
    if (spare <= 0 || line.size() < 2) return 0;
    std::size_t gaps = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i]->width > line[i]->inkWidth) ++gaps;
    return gaps ? spare / static_cast<double>(gaps) : 0;
  }

  const EditText& field_;
  const Shaper& shaper_;
  FieldLayout& out_;
  const RectTwips& box_;
  double y_ = 0, bottom_ = 0;
};

CharFormat BaseFormat(const EditText& field, const FontLookup& fonts) {
  return FieldBaseFormat(field, field.fontId && fonts ? fonts(*field.fontId).font : nullptr);
}

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

// Text shows inside the box less its gutter; lines above the scrolled-to
// line and below the box are cut off. The clip follows the
// field's matrix, so rotated and skewed fields clip along their own edges.
void ClipToText(cairo_t* cr, const RectTwips& b, const Matrix& m) {
  cairo_matrix_t matrix = ToCairo(m);
  cairo_save(cr);
  cairo_transform(cr, &matrix);
  const double width = std::max(0.0, static_cast<double>(b.Width()) - 2 * kFieldGutter);
  const double height = std::max(0.0, static_cast<double>(b.Height()) - 2 * kFieldGutter);
  cairo_rectangle(cr, b.xmin + kFieldGutter, b.ymin + kFieldGutter, width, height);
  cairo_restore(cr);
  cairo_clip(cr);
}

// Shows the piece's embedded outlines as text in the font's outline face.
void ShowOutlinesAsText(cairo_t* cr, const PlacedText& piece, const Matrix& m, cairo_font_face_t* face) {
  cairo_save(cr);
  const cairo_matrix_t matrix = ToCairo(m * Matrix{1, 0, 0, 1, piece.x, piece.baseline});
  cairo_set_matrix(cr, &matrix);
  SetUnhintedFontOptions(cr);
  cairo_set_font_face(cr, face);
  const double emSize = piece.scale * piece.font->emSquare;
  cairo_matrix_t fontMatrix;
  cairo_matrix_init_scale(&fontMatrix, emSize, emSize);
  cairo_set_font_matrix(cr, &fontMatrix);
  GlyphRun run;
  for (const PlacedText::Outline& outline : piece.outlines) {
    if (!outline.glyph) continue;
    run.Add(outline.index, outline.x, 0,
            outline.character ? std::u32string_view(&outline.character, 1) : std::u32string_view());
  }
  run.Show(cr);
  cairo_restore(cr);
}

// Paints every glyph and underline of the layout with cr's source, or with
// each format's colour after `cx` when `cx` is given. With `asText`, glyphs
// are shown as text with the characters they stand for (embedded outlines
// in the faces it finds).
void PaintLayout(cairo_t* cr, const FieldLayout& layout, const Matrix& m, const ColorTransform* cx,
                 ShapePathCache* paths, GlyphCoverageCache* glyphs, const OutlineFaceLookup* asText = nullptr) {
  const bool degenerate = std::abs(m.a * m.d - m.b * m.c) < 1e-12;
  if (degenerate) return;
  for (const PlacedText& piece : layout.pieces) {
    if (cx) {
      const Rgba c = cx->Apply(piece.format->color);
      if (c.a == 0) continue;
      cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }
    cairo_font_face_t* outlineFace = asText && piece.font && *asText ? (*asText)(piece.fontId) : nullptr;
    if (outlineFace) {
      ShowOutlinesAsText(cr, piece, m, outlineFace);
    } else if (piece.font) {
      GlyphPainter painter(cr, glyphs, paths);
      for (const PlacedText::Outline& outline : piece.outlines)
        if (outline.glyph)
          painter.Paint(*outline.glyph, m * Matrix{piece.scale, 0, 0, piece.scale, piece.x + outline.x, piece.baseline});
    }
    if (!piece.runs.empty()) {
      cairo_save(cr);
      cairo_matrix_t matrix = ToCairo(m * Matrix{1, 0, 0, 1, piece.x, piece.baseline});
      cairo_transform(cr, &matrix);
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
      cairo_set_font_size(cr, piece.format->size);
      for (const ShapedRun& run : piece.runs) {
        if (run.glyphs.empty()) continue;
        // Flash draws device text without antialiasing; a movie's own font
        // data is embedded text, smoothed like outlines.
        cairo_font_options_set_antialias(options, run.face->embedded ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, options);
        cairo_set_font_face(cr, run.face->face);
        if (asText) {
          GlyphRun text;
          for (std::size_t i = 0; i < run.glyphs.size(); ++i)
            text.Add(run.glyphs[i].index, run.glyphs[i].x, run.glyphs[i].y,
                     i < run.glyphText.size() ? std::u32string_view(run.glyphText[i]) : std::u32string_view());
          text.Show(cr);
        } else {
          cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
        }
      }
      cairo_font_options_destroy(options);
      cairo_restore(cr);
    }
    if (piece.format->underline && piece.width > 0) {
      cairo_save(cr);
      cairo_matrix_t matrix = ToCairo(m);
      cairo_transform(cr, &matrix);
      const double thickness = std::max(20.0, piece.format->size / 16);
      cairo_rectangle(cr, piece.x, piece.baseline + piece.format->size * 0.08, piece.width, thickness);
      cairo_restore(cr);
      cairo_fill(cr);
    }
  }
}

// The box's outline in device space. Unrotated boxes snap to whole
// pixels and the border takes the pixel rows and columns on their edges,
// as Flash draws it.
void BoxPath(cairo_t* cr, const RectTwips& b, const Matrix& m, bool forStroke) {
  if (m.b == 0 && m.c == 0) {
    double x0, y0, x1, y1;
    m.Apply(b.xmin, b.ymin, x0, y0);
    m.Apply(b.xmax, b.ymax, x1, y1);
    x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    if (forStroke) cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0);
    else cairo_rectangle(cr, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return;
  }
  cairo_save(cr);
  cairo_matrix_t matrix = ToCairo(m);
  cairo_transform(cr, &matrix);
  cairo_rectangle(cr, b.xmin, b.ymin, static_cast<double>(b.Width()), static_cast<double>(b.Height()));
  cairo_restore(cr);
}

void SetSource(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

// The box on the pixels of `grid` (see LineGrid), its border one device
// pixel wide whatever the field's scale: one of the grid's pixels, or the
// thinnest line where the grid asks for thinnest hairlines.
void PaintBox(cairo_t* cr, const RectTwips& box, const Matrix& m, const ColorTransform& cx, LineGrid grid) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const bool devicePixels = grid.x == 1 && grid.y == 1;
  if (!devicePixels) cairo_scale(cr, grid.x, grid.y);
  const Matrix toPixels = devicePixels ? m : Matrix{1 / grid.x, 0, 0, 1 / grid.y, 0, 0} * m;
  BoxPath(cr, box, toPixels, false);
  SetSource(cr, cx.Apply(Rgba{255, 255, 255, 255}));
  cairo_fill(cr);
  BoxPath(cr, box, toPixels, true);
  SetSource(cr, cx.Apply(Rgba{0, 0, 0, 255}));
  cairo_set_line_width(cr, grid.thinnestHairlines ? kVectorHairlineWidth : 1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A field with autoSize takes the size of its text: its height always,
// its width too when it does not wrap. The top edge stays; across, the
// edge the text is aligned to stays (the centre for centred text), so the
// lines keep their place on the stage.
void FitToText(const EditText& field, const Shaper& shaper, FieldLayout& layout) {
  // Worked in 64 bits and stored clamped: a hostile field's million lines
  // or extreme bounds must not overflow the box's integers.
  auto extent = [](double v) { return static_cast<std::int64_t>(std::clamp(std::ceil(v), 0.0, 1e15)); };
  auto store = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  RectTwips& b = layout.bounds;
  b.ymax = store(b.ymin + extent(layout.textHeight + 2 * kFieldGutter));
  if (field.wordWrap) return;
  const std::int64_t width = extent(layout.textWidth + 2 * kFieldGutter);
  const TextAlign align = layout.paragraphs.empty() ? field.align : layout.paragraphs.front().align;
  switch (align) {
    case TextAlign::kRight:
      b.xmin = store(b.xmax - width);
      break;
    case TextAlign::kCenter: {
      const std::int64_t left = b.xmin + (b.Width() - width) / 2;
      b.xmin = store(left);
      b.xmax = store(left + width);
      break;
    }
    default:
      b.xmax = store(b.xmin + width);
  }
  // Paragraphs aligned otherwise than the first move with the new width.
  Layouter(field, shaper, layout).Run();
}

double VisibleHeight(const FieldLayout& layout) {
  return std::max(0.0, static_cast<double>(layout.bounds.Height()) - 2 * kFieldGutter);
}

}  // namespace

int MaxScroll(const FieldLayout& layout) {
  const auto& lines = layout.lineExtents;
  if (lines.empty()) return 1;
  const double visible = VisibleHeight(layout), last = lines.back().bottom;
  std::size_t first = lines.size() - 1;
  while (first > 0 && last - lines[first - 1].top <= visible) --first;
  return static_cast<int>(first + 1);
}

int ShownScroll(const FieldLayout& layout, std::uint32_t scroll) {
  return static_cast<int>(std::clamp<std::uint32_t>(scroll, 1, static_cast<std::uint32_t>(MaxScroll(layout))));
}

int BottomScroll(const FieldLayout& layout, std::uint32_t scroll) {
  const int top = ShownScroll(layout, scroll);
  const auto& lines = layout.lineExtents;
  if (lines.empty()) return top;
  const double start = lines[static_cast<std::size_t>(top - 1)].top, visible = VisibleHeight(layout);
  std::size_t bottom = static_cast<std::size_t>(top);
  while (bottom < lines.size() && lines[bottom].bottom - start <= visible) ++bottom;
  return static_cast<int>(bottom);
}

Matrix ScrolledMatrix(const EditText& field, const FieldLayout& layout, const Matrix& m) {
  const int top = ShownScroll(layout, field.scroll);
  if (top <= 1) return m;
  const auto& lines = layout.lineExtents;
  return m * Matrix{1, 0, 0, 1, 0, lines.front().top - lines[static_cast<std::size_t>(top - 1)].top};
}

std::unique_ptr<FieldLayout> LayOutEditText(const EditText& field, const FontLookup& fonts) {
  auto layout = std::make_unique<FieldLayout>();
  layout->paragraphs = FormatFieldText(field, BaseFormat(field, fonts));
  layout->bounds = field.bounds;
  const Shaper shaper(field, fonts);
  Layouter(field, shaper, *layout).Run();
  if (field.autoSize) FitToText(field, shaper, *layout);
  return layout;
}

void DrawEditText(cairo_t* cr, const EditText& field, const FieldLayout& layout, const Matrix& characterToDevice,
                  const ColorTransform& cx, ShapePathCache* paths, GlyphCoverageCache* glyphs,
                  const OutlineFaceLookup* asText, LineGrid grid) {
  cairo_save(cr);
  if (field.border) PaintBox(cr, layout.bounds, characterToDevice, cx, grid);
  ClipToText(cr, layout.bounds, characterToDevice);
  PaintLayout(cr, layout, ScrolledMatrix(field, layout, characterToDevice), &cx, paths, glyphs, asText);
  cairo_restore(cr);
}

void DrawEditTextCoverage(cairo_t* cr, const EditText& field, const FieldLayout& layout,
                          const Matrix& characterToDevice, ShapePathCache* paths, GlyphCoverageCache* glyphs) {
  cairo_save(cr);
  if (field.border) {
    BoxPath(cr, layout.bounds, characterToDevice, false);
    cairo_fill(cr);
  } else {
    ClipToText(cr, layout.bounds, characterToDevice);
    PaintLayout(cr, layout, ScrolledMatrix(field, layout, characterToDevice), nullptr, paths, glyphs);
  }
  cairo_restore(cr);
}

void DrawEditText(cairo_t* cr, const EditText& field, const Matrix& characterToDevice, const ColorTransform& cx,
                  const FontLookup& fonts) {
  DrawEditText(cr, field, *LayOutEditText(field, fonts), characterToDevice, cx);
}

void DrawEditTextCoverage(cairo_t* cr, const EditText& field, const Matrix& characterToDevice, const FontLookup& fonts) {
  DrawEditTextCoverage(cr, field, *LayOutEditText(field, fonts), characterToDevice);
}

}  // namespace engine
