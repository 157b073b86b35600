#pragma once

// Glyph outlines drawn onto pixels through coverage masks kept between
// draws. Filling a glyph's path costs the rasteriser's whole setup for a
// few hundred pixels; a page of text fills the same few dozen glyphs at the
// same size over and over. Each glyph's coverage (an A8 mask) is kept per
// glyph, device scale and sub-pixel position, and
// composited with the current source where the glyph goes.
//
// Only where a mask gives what the fill would: pixel targets, the device
// space as user space, antialiased drawing, glyphs that are one plain fill
// placed by a scale and a translation (rotated or skewed glyphs are filled
// as paths), and masks no larger than kMaxGlyphMaskSide. Positions are
// rounded to the nearest sub-pixel step.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"
#include "engine/raster/mask_blend.h"

namespace engine {

class ShapePathCache;  // shape_path_cache.h

// Bytes of masks one cache keeps; past them the least recently used go
// until a quarter of the room is free again.
inline constexpr std::size_t kGlyphCoverageCacheBytes = 16u << 20;
// Masks wider or taller than this many pixels are not kept: a large
// glyph's fill is dominated by its pixels, which a mask does not save.
inline constexpr int kMaxGlyphMaskSide = 256;
// Sub-pixel positions per pixel in each direction: Cairo's own precision.
// Its rasteriser samples a pixel on a few rows only, so that moving a glyph
// by as little as 1/32 pixel can change the pixels along its flat edges by
// a whole sample row (1/15 of full coverage); rounded to 1/256 pixel, a
// glyph's edges stay where its fill puts them. Text placed in twips at the
// usual scales takes only a few of these positions (at twice the stage,
// tenths of a pixel).
inline constexpr int kGlyphSubpixelSteps = 256;

class GlyphPainter;

class GlyphCoverageCache {
 public:
  explicit GlyphCoverageCache(std::size_t byteLimit = kGlyphCoverageCacheBytes) : byteLimit_(byteLimit) {}

  // Paints the area of `glyph` placed by `glyphToDevice` with cr's current
  // source through its mask at that scale and sub-pixel position, made on
  // first use. Returns false, painting nothing, when masks cannot stand for
  // the fill here (see above): the caller fills the path itself.
  bool Paint(cairo_t* cr, const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths);

  // Masks kept and the bytes they take.
  std::size_t MaskCount() const;
  std::size_t Bytes() const;

 private:
  friend class GlyphPainter;
  struct Key {
    const Shape* glyph = nullptr;
    double scaleX = 0, scaleY = 0;
    std::uint8_t subX = 0, subY = 0;
    bool operator==(const Key&) const = default;
  };
  static std::uint64_t Hash(const Key& key);
  // A mask's header sits in its cache entry and its rows in one block with
  // their reference count: a hit touches the entry and the rows, nothing
  // else.
  struct Mask {
    std::shared_ptr<const std::uint8_t[]> pixels;  // A8 rows of `stride` bytes; null: no mask
    int width = 0, height = 0, stride = 0;
    int left = 0, top = 0;  // the mask's first pixel relative to the glyph's whole-pixel origin
    std::size_t PixelBytes() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
  };
  struct Entry {
    Key key;
    std::uint64_t hash = 0;     // Hash(key)
    std::uint64_t lastUse = 0;  // the use count when it was last used
    Mask mask;
  };
  // An index slot: the entry's number + 1 (0: empty) and the high half of
  // its key's hash, so that a probe passing other keys' slots reads no
  // entry but its own.
  struct IndexSlot {
    std::uint32_t entry = 0;
    std::uint32_t tag = 0;
  };
  // A glyph's mask where the glyph's placement puts it: its first pixel at
  // device pixel (left, top).
  struct PlacedMask {
    Mask mask;
    int left = 0, top = 0;
  };

  // The mask of `glyph` placed by `glyphToDevice` (a plain scale, see
  // above), made and kept on first use; no pixels when masks cannot stand
  // for its fill.
  PlacedMask Place(const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths);

  // The glyph's coverage at the key's scale and position; no pixels when
  // masks cannot stand for its fill (see above) or memory runs out.
  static Mask MakeMask(const Shape& glyph, const Key& key, ShapePathCache* paths);
  // The key's mask, marked as the most recently used; no pixels when none
  // is kept.
  Mask Find(const Key& key, std::uint64_t hash);
  void Store(const Key& key, std::uint64_t hash, const Mask& mask);
  void EvictOverLimit();
  // The index slot holding `key`'s entry, or the empty slot where it would
  // go.
  std::size_t Slot(const Key& key, std::uint64_t hash) const;
  // The index made again for the entries as they are, with room to grow.
  void Reindex();

  const std::size_t byteLimit_;
  mutable std::mutex mutex_;
  // A hit is one probe or two into a flat index of entry numbers (linear
  // probing, at most half full) instead of a walk along a list of nodes.
  std::vector<Entry> entries_;
  std::vector<IndexSlot> index_;
  std::size_t bytes_ = 0;
  std::uint64_t uses_ = 0;
};

// Paints glyph outlines' areas one after another on one context with its
// current source, as DrawGlyphCoverage does for each: the glyphs of a text.
// What the context's state allows is checked once, the masks go into the
// target's rows through one MaskBlendTarget, and the source is read again
// only when the caller says it changed. Between construction and
// destruction nothing but this may draw on cr, and only its source may
// change.
class GlyphPainter {
 public:
  GlyphPainter(cairo_t* cr, GlyphCoverageCache* glyphs, ShapePathCache* paths);
  // cr's source was set again.
  void SourceChanged() { blend_.SourceChanged(); }
  void Paint(const Shape& glyph, const Matrix& glyphToDevice);

 private:
  cairo_t* cr_;
  GlyphCoverageCache* glyphs_;  // null: every glyph is filled
  ShapePathCache* paths_;
  MaskBlendTarget blend_;
};

// Paints a glyph outline's area with cr's current source: through `glyphs`
// when given and it can, else by filling its path.
void DrawGlyphCoverage(cairo_t* cr, const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths,
                       GlyphCoverageCache* glyphs);

}  // namespace engine
