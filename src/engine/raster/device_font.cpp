/*
 * Maps movie font names to chains of installed faces through fontconfig and lays text out in them
 * with Cairo's FreeType faces. Get builds each (name, bold, italic) chain once under a
 * process-wide lock and caches it; FromFontData wraps the single face opened from a movie's font
 * data. Shape gives each character the first face whose charset holds it and turns each stretch of
 * same-face characters into one glyph run. All sizes go through unhinted scaled fonts, so a layout
 * does not depend on the output resolution.
 */
#include "engine/raster/device_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/raster/embedded_font.h"
#include "platform/utf16.h"

namespace engine {

namespace {

// Faces kept per request: enough for Latin, CJK and symbol fallbacks
// without walking every installed font.
constexpr int kMaxFallbackFaces = 24;
// Distinct (name, bold, italic) requests kept for the life of the process.
constexpr std::size_t kMaxCachedSets = 256;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Unhinted outlines and metrics: the layout is in twips and must not
// depend on the pixel size it is later drawn at.
cairo_scaled_font_t* MakeScaledFont(cairo_font_face_t* face, double size) {
  // The identity CTM keeps the scaled font free of any device transform, so positions come out in
  // units of `size`.
  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  return font;
}

}  // namespace

std::string DeviceFamilyFor(const std::string& movieFontName) {
  static const std::map<std::string, std::string> kFamilies = {
      {"", "Liberation Serif"},
      {"_sans", "Liberation Sans"},
      {"_serif", "Liberation Serif"},
      {"_typewriter", "Liberation Mono"},
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
  };
  // The lookup ignores case, so "ARIAL" also maps to Liberation Sans; the empty name maps to the
  // serif family, and any other name goes to fontconfig unchanged, in its original case.
  auto it = kFamilies.find(Lower(movieFontName));
  return it != kFamilies.end() ? it->second : movieFontName;
}

DeviceFace::~DeviceFace() {
  if (face) cairo_font_face_destroy(face);
}

struct DeviceFontSet::Entry {
  FcCharSet* charset = nullptr;
  std::shared_ptr<const DeviceFace> face;
  ~Entry() {
    if (charset) FcCharSetDestroy(charset);
  }
};

DeviceFontSet::~DeviceFontSet() = default;

std::shared_ptr<const DeviceFontSet> DeviceFontSet::Get(const std::string& movieFontName, bool bold, bool italic) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<const DeviceFontSet>> cache;
  // One lock covers both the cache and the whole fontconfig search, so concurrent requests for the
  // same key build it only once.
  const std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_tuple(movieFontName, bold, italic);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // A movie naming ever new faces gets the default face once the cache is
  // full, instead of a fontconfig search each.
  if (cache.size() >= kMaxCachedSets) {
    // With 256 sets cached, a new name asked for bold is looked up as ("", bold, italic); if that
    // key is missing too it is built and stored under it, so the cache grows past the limit by at
    // most the four default keys.
    key = std::make_tuple(std::string(), bold, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  const std::string& requested = std::get<0>(key);

  std::shared_ptr<DeviceFontSet> set(new DeviceFontSet());
  // If fontconfig cannot start, the empty set is still cached: Shape then gives no runs and
  // Metrics zeros.
  if (FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    const std::string family = DeviceFamilyFor(requested);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // With trimming on, fonts that add no characters beyond those before them are left out, so the
    // loop keeps up to kMaxFallbackFaces useful fallbacks, best match first.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    if (sorted) {
      for (int i = 0; i < sorted->nfont && static_cast<int>(set->faces_.size()) < kMaxFallbackFaces; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        FcPattern* prepared = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]);
        if (!prepared) continue;
        auto face = std::make_shared<DeviceFace>();
        face->face = cairo_ft_font_face_create_for_pattern(prepared);
        FcChar8* name = nullptr;
        // The string points into the prepared pattern, so it is copied into the face before the
        // pattern is destroyed.
        if (FcPatternGetString(prepared, FC_FAMILY, 0, &name) == FcResultMatch && name)
          face->family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(prepared);
        if (cairo_font_face_status(face->face) != CAIRO_STATUS_SUCCESS) continue;
        auto entry = std::make_unique<Entry>();
        // The charset belongs to the sorted set freed below, so the entry takes its own reference.
        entry->charset = FcCharSetCopy(charset);
        entry->face = std::move(face);
        set->faces_.push_back(std::move(entry));
      }
      FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
  }
  cache.emplace(key, set);
  return set;
}

std::shared_ptr<const DeviceFontSet> DeviceFontSet::FromFontData(std::shared_ptr<const std::vector<std::uint8_t>> data) {
  EmbeddedFace opened = OpenFontData(std::move(data));
  if (!opened.face) return nullptr;
  auto face = std::make_shared<DeviceFace>();
  face->face = opened.face;
  face->family = opened.family;
  face->embedded = true;
  auto entry = std::make_unique<Entry>();
  entry->charset = opened.charset;
  entry->face = std::move(face);
  std::shared_ptr<DeviceFontSet> set(new DeviceFontSet());
  set->faces_.push_back(std::move(entry));
  return set;
}

int DeviceFontSet::FaceFor(char32_t c) const {
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (FcCharSetHasChar(faces_[i]->charset, c)) return static_cast<int>(i);
  return -1;
}

std::vector<ShapedRun> DeviceFontSet::Shape(const std::u32string& text, double size) const {
  std::vector<ShapedRun> runs;
  if (faces_.empty() || size <= 0) return runs;
  std::size_t i = 0;
  // With faces [Latin, CJK], "ab日c" gives three runs: "ab" in Latin, "日" in CJK and "c" in Latin.
  // A character that no face holds, lying between two of the same face, is dropped without
  // splitting their run.
  while (i < text.size()) {
    // Characters no face has are left out, as Flash shows nothing for them.
    int face = FaceFor(text[i]);
    if (face < 0) {
      ++i;
      continue;
    }
    std::string utf8;
    while (i < text.size()) {
      const int f = FaceFor(text[i]);
      if (f < 0) {
        ++i;
        continue;
      }
      if (f != face) break;
      platform::AppendUtf8(utf8, text[i]);
      ++i;
    }
    ShapedRun run;
    run.face = faces_[face]->face;
    cairo_scaled_font_t* font = MakeScaledFont(run.face->face, size);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
      run.glyphs.assign(glyphs, glyphs + count);
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(font, glyphs, count, &extents);
      run.advance = extents.x_advance;
      // text_to_glyphs places each glyph; the whole run's advance comes from
      // the last glyph's position plus its own advance.
      cairo_scaled_font_glyph_extents(font, &glyphs[count - 1], 1, &extents);
      // Three glyphs with the last at x 20 and an advance of 6 give the run an advance of 26.
      run.advance = glyphs[count - 1].x + extents.x_advance;
    }
    // cairo_glyph_free accepts null, so a failed conversion is cleaned up too; the run is still
    // pushed, with its face, no glyphs and an advance of 0.
    cairo_glyph_free(glyphs);
    cairo_scaled_font_destroy(font);
    runs.push_back(std::move(run));
  }
  return runs;
}

DeviceMetrics DeviceFontSet::Metrics(double size) const {
  DeviceMetrics m;
  if (faces_.empty() || size <= 0) return m;
  // The line metrics come only from the first, best-matching face, whatever fallback faces the
  // text uses.
  cairo_scaled_font_t* font = MakeScaledFont(faces_[0]->face->face, size);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font, &extents);
  m.ascent = extents.ascent;
  m.descent = extents.descent;
  cairo_scaled_font_destroy(font);
  return m;
}

}  // namespace engine
