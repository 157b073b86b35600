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

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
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
  // A glyph to paint: the key its mask is kept under and where the mask
  // goes, and the mask once found (no pixels: masks cannot stand for its
  // fill).
  struct Placed {
    const Shape* glyph = nullptr;
    Matrix glyphToDevice;
    Key key;
    std::uint64_t hash = 0;
    int wholeX = 0, wholeY = 0;  // the whole pixel of the glyph's origin
    std::uint32_t entry = 0;     // while masks are found: the kept entry + 1, or 0
    Mask mask;
    int Left() const { return wholeX + mask.left; }
    int Top() const { return wholeY + mask.top; }
  };

  // `glyph` placed by `glyphToDevice` (a plain scale, see above), its mask
  // not looked for yet.
  static Placed Prepare(const Shape& glyph, const Matrix& glyphToDevice);
  // Finds the masks of `count` prepared glyphs, making and keeping those
  // not kept yet. The kept ones are found under one lock, their index
  // slots and entries fetched from memory ahead of their turn: a frame's
  // glyphs are spread over more memory than the caches hold.
  void FindAll(Placed* glyphs, std::size_t count, ShapePathCache* paths);

  // The glyph's coverage at the key's scale and position; no pixels when
  // masks cannot stand for its fill (see above) or memory runs out.
  static Mask MakeMask(const Shape& glyph, const Key& key, ShapePathCache* paths);
  // The key's mask, marked as the most recently used; no pixels when none
  // is kept. The caller holds the lock.
  Mask FindLocked(const Key& key, std::uint64_t hash);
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

// Paints glyph outlines' areas one after another on one context, as
// DrawGlyphCoverage does for each: the glyphs of a text. What the
// context's state allows is checked once; glyphs that go through masks
// wait in small batches whose masks are found together (FindAll) and go
// into the target's rows through one MaskBlendTarget. Until destruction
// (or Flush) nothing but this may draw on cr, and its source may change
// only through SetSourceRgba.
class GlyphPainter {
 public:
  GlyphPainter(cairo_t* cr, GlyphCoverageCache* glyphs, ShapePathCache* paths);
  // Paints the glyphs still waiting, unless an exception is unwinding the
  // draw; may throw what making a mask throws (out of memory), as Paint
  // itself did before batches.
  ~GlyphPainter() noexcept(false) {
    if (std::uncaught_exceptions() == 0) Flush();
  }
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  // The glyphs given so far painted with the source they were given with,
  // then cr's source set to this colour.
  void SetSourceRgba(double red, double green, double blue, double alpha);
  void Paint(const Shape& glyph, const Matrix& glyphToDevice);
  // Paints the glyphs waiting.
  void Flush();

 private:
  static constexpr std::size_t kBatch = 32;

  cairo_t* cr_;
  GlyphCoverageCache* glyphs_;  // null: every glyph is filled
  ShapePathCache* paths_;
  MaskBlendTarget blend_;
  std::array<GlyphCoverageCache::Placed, kBatch> waiting_;
  std::size_t waitingCount_ = 0;
};

// Paints a glyph outline's area with cr's current source: through `glyphs`
// when given and it can, else by filling its path.
void DrawGlyphCoverage(cairo_t* cr, const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths,
                       GlyphCoverageCache* glyphs);

}  // namespace engine
