#pragma once

// What drawing makes from a movie's plain records and keeps for every later
// frame, beside the renderer rather than in the records: the paths prepared
// from shapes and glyph outlines, the glyphs' coverage masks, bitmaps as
// Cairo surfaces, and the faces opened from DefineFont4 font files. One per
// movie, keyed by character.

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/parse/movie_data.h"
#include "engine/raster/bitmap_surface.h"
#include "engine/raster/device_font.h"
#include "engine/raster/glyph_coverage_cache.h"
#include "engine/raster/shape_path_cache.h"
#include "engine/raster/text_renderer.h"
#include "engine/raster/vector_text.h"

namespace engine {

class CharacterCache {
 public:
  CharacterCache();
  // Opens a DefineFont4 font file as the face of font `fontId`; false when
  // FreeType cannot read it (the font's text then uses a device font).
  bool OpenFontData(std::uint16_t fontId, std::shared_ptr<const std::vector<std::uint8_t>> data);
  // The face opened for the font, or null.
  const DeviceFontSet* FontFace(std::uint16_t fontId) const;

  // The bitmap character's pixels as a surface, made on first use. The
  // surface carries an id unique to this character of this movie (Cairo's
  // unique-id MIME data), and for `jpeg` data the JPEG stream it was
  // decoded from, so that targets that keep images write each bitmap once
  // and a JPEG as its own bytes.
  cairo_surface_t* BitmapSurface(std::uint16_t id, const Bitmap& bitmap,
                                 std::shared_ptr<const std::vector<std::uint8_t>> jpeg = nullptr);

  ShapePathCache& Paths() { return paths_; }
  GlyphCoverageCache& Glyphs() { return glyphs_; }

  // Lookups of `movie`'s bitmaps and fonts through this cache. The movie
  // and the cache must outlive them.
  BitmapLookup Bitmaps(const MovieData& movie);
  FontLookup Fonts(const MovieData& movie) const;
  // The faces that show the movie's embedded fonts as text on vector
  // targets (vector_text.h), made on first use.
  OutlineFaceLookup OutlineFaces(const MovieData& movie);

 private:
  mutable std::mutex mutex_;
  // Tells this cache's bitmaps from those of every other movie.
  const std::uint64_t serial_;
  std::map<std::uint16_t, std::shared_ptr<const DeviceFontSet>> faces_;
  std::map<std::uint16_t, std::shared_ptr<cairo_surface_t>> surfaces_;
  std::map<std::uint16_t, std::shared_ptr<cairo_font_face_t>> outlineFaces_;
  ShapePathCache paths_;
  GlyphCoverageCache glyphs_;
};

}  // namespace engine
