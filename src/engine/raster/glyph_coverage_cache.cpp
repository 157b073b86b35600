#include "engine/raster/glyph_coverage_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/raster/mask_blend.h"
#include "engine/raster/shape_path_cache.h"
#include "engine/raster/shape_paths.h"
#include "engine/raster/shape_renderer.h"

namespace engine {

namespace {

// What an entry costs besides its pixels: the entry, its index slots
// and the mask's header, roughly.
constexpr std::size_t kEntryOverhead = 160;
// Device positions beyond this many pixels are left to the fill: the
// whole-pixel part must stay exact in a double and an int.
constexpr double kMaxPosition = 1 << 24;

// User space is device space on a pixel surface with whole-pixel offsets,
// and edges are antialiased: a mask placed at a whole pixel then covers
// exactly what the fill would.
bool DrawsPixelsInDeviceSpace(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY)) return false;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xx != 1 || ctm.yx != 0 || ctm.xy != 0 || ctm.yy != 1 || ctm.x0 != 0 || ctm.y0 != 0) return false;
  return cairo_get_antialias(cr) == CAIRO_ANTIALIAS_DEFAULT;
}

bool IsPlainScale(const Matrix& m) {
  return m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0 && std::isfinite(m.a) && std::isfinite(m.d) &&
         std::abs(m.tx) < kMaxPosition && std::abs(m.ty) < kMaxPosition;
}

// The glyph's one fill with a style it has, and no lines; null otherwise
// (overlapping fills in a translucent colour would show through each
// other when filled one by one, but not through a mask of their union).
const PreparedGroup* SingleFill(const Shape& glyph, const PreparedShape& prepared) {
  const PreparedGroup* found = nullptr;
  for (std::size_t g = 0; g < prepared.groups.size(); ++g) {
    const PreparedGroup& group = prepared.groups[g];
    if (!group.lines.empty()) return nullptr;
    if (group.fills.empty()) continue;
    if (found || group.fills.size() != 1 || group.empty || g >= glyph.groups.size()) return nullptr;
    const std::uint32_t style = group.fills.front().style;
    if (style == 0 || style > glyph.groups[g].fills.size()) return nullptr;
    found = &group;
  }
  return found;
}

// A position split into its whole pixel and its nearest sub-pixel step.
struct SnappedPosition {
  double whole = 0;
  std::uint8_t step = 0;
};

SnappedPosition Snap(double position) {
  static_assert(kGlyphSubpixelSteps <= 256, "steps are kept in a byte");
  SnappedPosition snapped{std::floor(position), 0};
  // Rounded half up, as std::lround rounds a value of [0, steps], without
  // its library call: the fraction is exact, so is the comparison.
  const double steps = (position - snapped.whole) * kGlyphSubpixelSteps;
  long step = static_cast<long>(steps);
  if (steps - static_cast<double>(step) >= 0.5) ++step;
  if (step >= kGlyphSubpixelSteps) snapped.whole += 1;
  else snapped.step = static_cast<std::uint8_t>(step);
  return snapped;
}

// The pixel span [first, last) a glyph extent [from, to] covers from the
// sub-pixel offset `offset`, with a pixel of room on both sides for the
// antialiased edge.
void PixelSpan(double from, double to, double offset, int& first, int& size) {
  if (from > to) std::swap(from, to);
  first = static_cast<int>(std::floor(from + offset)) - 1;
  size = static_cast<int>(std::ceil(to + offset)) + 1 - first;
}

}  // namespace

std::uint64_t GlyphCoverageCache::Hash(const Key& key) {
  // Each field stirred in by a multiplication, the whole mixed at the end
  // (the finaliser of splitmix64): nearby pointers and scales that differ
  // in their last bits land far apart.
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(key.glyph);
  for (std::uint64_t field : {std::bit_cast<std::uint64_t>(key.scaleX), std::bit_cast<std::uint64_t>(key.scaleY),
                              std::uint64_t{key.subX} << 8 | key.subY})
    h = (h ^ field) * 0x9e3779b97f4a7c15ull;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

GlyphCoverageCache::Placed GlyphCoverageCache::Prepare(const Shape& glyph, const Matrix& glyphToDevice) {
  const SnappedPosition x = Snap(glyphToDevice.tx), y = Snap(glyphToDevice.ty);
  Placed placed;
  placed.glyph = &glyph;
  placed.glyphToDevice = glyphToDevice;
  placed.key = Key{&glyph, glyphToDevice.a, glyphToDevice.d, x.step, y.step};
  placed.hash = Hash(placed.key);
  placed.wholeX = static_cast<int>(x.whole);
  placed.wholeY = static_cast<int>(y.whole);
  return placed;
}

namespace {

void FetchAhead(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace

void GlyphCoverageCache::FindAll(Placed* glyphs, std::size_t count, ShapePathCache* paths) {
  bool missing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!index_.empty()) {
      const std::size_t slots = index_.size() - 1;
      for (std::size_t i = 0; i < count; ++i) FetchAhead(&index_[glyphs[i].hash & slots]);
      for (std::size_t i = 0; i < count; ++i) {
        glyphs[i].entry = index_[Slot(glyphs[i].key, glyphs[i].hash)].entry;
        if (glyphs[i].entry != 0) FetchAhead(&entries_[glyphs[i].entry - 1]);
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (glyphs[i].entry == 0) {
          missing = true;
          continue;
        }
        Entry& entry = entries_[glyphs[i].entry - 1];
        entry.lastUse = ++uses_;
        glyphs[i].mask = entry.mask;
      }
    } else {
      missing = true;
    }
  }
  if (!missing) return;
  // A glyph is always painted through a mask, also the first time: the
  // pixels of a frame do not depend on what the cache held (a fill under a
  // clip rounds differently from a mask by a level or two). Only masks of
  // glyphs that may be masked are kept, so a kept one needs no more checks.
  // Looked for again one by one: an earlier glyph of the batch may have
  // made it.
  for (std::size_t i = 0; i < count; ++i) {
    Placed& placed = glyphs[i];
    if (placed.mask.pixels) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!index_.empty()) placed.mask = FindLocked(placed.key, placed.hash);
    }
    if (placed.mask.pixels) continue;
    placed.mask = MakeMask(*placed.glyph, placed.key, paths);
    if (placed.mask.pixels) Store(placed.key, placed.hash, placed.mask);
  }
}

namespace {

// Composites the mask with cr's source: straight into the rows where that
// gives Cairo's own bytes (most text on a frame); Cairo composites the
// rest.
void Composite(cairo_t* cr, MaskBlendTarget& blend, const std::uint8_t* pixels, int width, int height, int stride,
               int left, int top) {
  if (blend.Blend(CoverageMask{pixels, width, height, stride}, left, top)) return;
  blend.Release();
  // Each draw wraps the shared pixels in a surface of its own: threads
  // drawing the same glyph share no Cairo object.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels), CAIRO_FORMAT_A8, width, height, stride);
  cairo_mask_surface(cr, surface, left, top);
  cairo_surface_destroy(surface);
}

}  // namespace

bool GlyphCoverageCache::Paint(cairo_t* cr, const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths) {
  if (!IsPlainScale(glyphToDevice) || !DrawsPixelsInDeviceSpace(cr)) return false;
  Placed placed = Prepare(glyph, glyphToDevice);
  FindAll(&placed, 1, paths);
  if (!placed.mask.pixels) return false;
  MaskBlendTarget blend(cr);
  const Mask& mask = placed.mask;
  Composite(cr, blend, mask.pixels.get(), mask.width, mask.height, mask.stride, placed.Left(), placed.Top());
  return true;
}

GlyphCoverageCache::Mask GlyphCoverageCache::MakeMask(const Shape& glyph, const Key& key, ShapePathCache* paths) {
  const std::shared_ptr<const PreparedShape> prepared =
      paths ? paths->For(glyph) : std::make_shared<const PreparedShape>(PrepareShape(glyph));
  const PreparedGroup* area = SingleFill(glyph, *prepared);
  if (!area) return {};
  const double offsetX = static_cast<double>(key.subX) / kGlyphSubpixelSteps;
  const double offsetY = static_cast<double>(key.subY) / kGlyphSubpixelSteps;
  Mask mask;
  PixelSpan(key.scaleX * area->xmin, key.scaleX * area->xmax, offsetX, mask.left, mask.width);
  PixelSpan(key.scaleY * area->ymin, key.scaleY * area->ymax, offsetY, mask.top, mask.height);
  if (mask.width > kMaxGlyphMaskSide || mask.height > kMaxGlyphMaskSide) return {};

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
  cairo_t* maskCr = cairo_create(surface);  // opaque black source: alpha = coverage
  DrawShapeCoverage(maskCr, glyph,
                    Matrix{key.scaleX, 0, 0, key.scaleY, offsetX - mask.left, offsetY - mask.top}, paths);
  cairo_destroy(maskCr);
  cairo_surface_flush(surface);
  mask.stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && data && mask.PixelBytes() > 0) {
    // One allocation for the rows and their reference count (see Mask).
    std::shared_ptr<std::uint8_t[]> pixels = std::make_shared<std::uint8_t[]>(mask.PixelBytes());
    std::copy(data, data + mask.PixelBytes(), pixels.get());
    mask.pixels = std::move(pixels);
  }
  cairo_surface_destroy(surface);
  return mask;  // without pixels when out of memory: the fill may still manage
}

std::size_t GlyphCoverageCache::Slot(const Key& key, std::uint64_t hash) const {
  const std::size_t mask = index_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const IndexSlot& at = index_[slot];
    if (at.entry == 0 || (at.tag == tag && entries_[at.entry - 1].key == key)) return slot;
  }
}

void GlyphCoverageCache::Reindex() {
  std::size_t size = 16;
  while (size < 2 * (entries_.size() + 1)) size *= 2;
  index_.assign(size, IndexSlot{});
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_[Slot(entries_[i].key, entries_[i].hash)] =
        IndexSlot{static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(entries_[i].hash >> 32)};
}

GlyphCoverageCache::Mask GlyphCoverageCache::FindLocked(const Key& key, std::uint64_t hash) {
  const std::uint32_t found = index_[Slot(key, hash)].entry;
  if (found == 0) return {};
  Entry& entry = entries_[found - 1];
  entry.lastUse = ++uses_;
  return entry.mask;
}

void GlyphCoverageCache::Store(const Key& key, std::uint64_t hash, const Mask& mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (2 * (entries_.size() + 1) > index_.size()) Reindex();
  const std::size_t slot = Slot(key, hash);
  // Another thread may have made it first: its mask stays.
  if (index_[slot].entry != 0) return;
  entries_.push_back(Entry{key, hash, ++uses_, mask});
  index_[slot] = IndexSlot{static_cast<std::uint32_t>(entries_.size()), static_cast<std::uint32_t>(hash >> 32)};
  bytes_ += kEntryOverhead + mask.PixelBytes();
  EvictOverLimit();
}

// Stamps instead of a list reordered on every use keep a hit to one index
// lookup; the rare eviction sorts by the stamps instead, and makes the
// index again for the entries left.
void GlyphCoverageCache::EvictOverLimit() {
  if (bytes_ <= byteLimit_) return;
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
  const std::size_t target = byteLimit_ - byteLimit_ / 4;
  // The newest entry stays, whatever its size.
  std::size_t dropped = 0;
  while (dropped + 1 < entries_.size() && bytes_ > target)
    bytes_ -= kEntryOverhead + entries_[dropped++].mask.PixelBytes();
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
  Reindex();
}

std::size_t GlyphCoverageCache::MaskCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::size_t GlyphCoverageCache::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

GlyphPainter::GlyphPainter(cairo_t* cr, GlyphCoverageCache* glyphs, ShapePathCache* paths)
    : cr_(cr), glyphs_(glyphs && DrawsPixelsInDeviceSpace(cr) ? glyphs : nullptr), paths_(paths),
      blend_(glyphs_ ? cr : nullptr) {}

void GlyphPainter::SetSourceRgba(double red, double green, double blue, double alpha) {
  Flush();
  cairo_set_source_rgba(cr_, red, green, blue, alpha);
  blend_.SourceChanged();
}

void GlyphPainter::Paint(const Shape& glyph, const Matrix& glyphToDevice) {
  if (glyphs_ && IsPlainScale(glyphToDevice)) {
    waiting_[waitingCount_++] = GlyphCoverageCache::Prepare(glyph, glyphToDevice);
    if (waitingCount_ == kBatch) Flush();
    return;
  }
  Flush();
  blend_.Release();
  DrawShapeCoverage(cr_, glyph, glyphToDevice, paths_);
}

void GlyphPainter::Flush() {
  if (waitingCount_ == 0) return;
  glyphs_->FindAll(waiting_.data(), waitingCount_, paths_);
  for (std::size_t i = 0; i < waitingCount_; ++i) {
    // The rows of the mask after next, fetched while these are blended.
    if (i + 2 < waitingCount_ && waiting_[i + 2].mask.pixels) {
      const GlyphCoverageCache::Mask& next = waiting_[i + 2].mask;
      for (std::size_t offset = 0; offset < next.PixelBytes(); offset += 64) FetchAhead(next.pixels.get() + offset);
    }
    GlyphCoverageCache::Placed& placed = waiting_[i];
    const GlyphCoverageCache::Mask& mask = placed.mask;
    if (mask.pixels) {
      Composite(cr_, blend_, mask.pixels.get(), mask.width, mask.height, mask.stride, placed.Left(), placed.Top());
    } else {
      blend_.Release();
      DrawShapeCoverage(cr_, *placed.glyph, placed.glyphToDevice, paths_);
    }
    placed.mask = {};
  }
  waitingCount_ = 0;
}

void DrawGlyphCoverage(cairo_t* cr, const Shape& glyph, const Matrix& glyphToDevice, ShapePathCache* paths,
                       GlyphCoverageCache* glyphs) {
  GlyphPainter(cr, glyphs, paths).Paint(glyph, glyphToDevice);
}

}  // namespace engine
