/*
 * Holds one movie's drawing resources per character id behind one mutex: faces opened from font
 * data, bitmap surfaces and outline faces, each made on first request and kept for the cache's
 * life. The lookups capture this cache and the movie by reference and call back into these locked
 * getters, so each surface or face is built once however many lookups ask for it.
 */
#include "engine/raster/character_cache.h"

#include <atomic>
#include <string>

namespace engine {

bool CharacterCache::OpenFontData(std::uint16_t fontId, std::shared_ptr<const std::vector<std::uint8_t>> data) {
  // The font data is opened before the lock is taken, so parsing it does not hold up other
  // threads' lookups.
  std::shared_ptr<const DeviceFontSet> face = DeviceFontSet::FromFontData(std::move(data));
  if (!face) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  faces_[fontId] = std::move(face);
  return true;
}

const DeviceFontSet* CharacterCache::FontFace(std::uint16_t fontId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = faces_.find(fontId);
  return it == faces_.end() ? nullptr : it->second.get();
}

namespace {

// Each constructed cache takes the next value, so caches built on different threads still get
// distinct serials.
std::atomic<std::uint64_t> nextCacheSerial{1};

// Attaches `bytes` to the surface as MIME data of `type`; the surface keeps
// them alive.
void AttachMimeData(cairo_surface_t* surface, const char* type, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  // The shared_ptr goes on the heap so that Cairo's destroy callback can release it when the
  // surface drops the data; Cairo calls that callback only for data it accepted, hence the delete
  // on failure.
  auto* held = new std::shared_ptr<const std::vector<std::uint8_t>>(std::move(bytes));
  const cairo_status_t status = cairo_surface_set_mime_data(
      surface, type, (*held)->data(), (*held)->size(),
      [](void* p) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(p); }, held);
  if (status != CAIRO_STATUS_SUCCESS) delete held;
}

}  // namespace

CharacterCache::CharacterCache() : serial_(nextCacheSerial++) {}

cairo_surface_t* CharacterCache::BitmapSurface(std::uint16_t id, const Bitmap& bitmap,
                                               std::shared_ptr<const std::vector<std::uint8_t>> jpeg) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] inserts an empty slot on first use; a filled slot returns at once, so each id is
  // wrapped and tagged once.
  std::shared_ptr<cairo_surface_t>& surface = surfaces_[id];
  if (surface) return surface.get();
  surface = WrapBitmap(bitmap);
  // A surface in an error state is kept and returned without MIME data, and is not wrapped again
  // later.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface.get();
  // Serial 3 and bitmap 12 give "swf2pdf-movie-3-bitmap-12", so two movies that reuse the same
  // character id still carry different ids.
  const std::string unique = "swf2pdf-movie-" + std::to_string(serial_) + "-bitmap-" + std::to_string(id);
  AttachMimeData(surface.get(), CAIRO_MIME_TYPE_UNIQUE_ID,
                 std::make_shared<const std::vector<std::uint8_t>>(unique.begin(), unique.end()));
  if (jpeg) AttachMimeData(surface.get(), CAIRO_MIME_TYPE_JPEG, std::move(jpeg));
  return surface.get();
}

BitmapLookup CharacterCache::Bitmaps(const MovieData& movie) {
  return [this, &movie](std::uint16_t id) -> cairo_surface_t* {
    const Character* character = movie.Find(id);
    if (!character || !character->bitmap) return nullptr;
    return BitmapSurface(id, *character->bitmap, character->jpeg);
  };
}

FontLookup CharacterCache::Fonts(const MovieData& movie) const {
  return [this, &movie](std::uint16_t id) { return DrawableFont(movie.FindFont(id), FontFace(id), id); };
}

OutlineFaceLookup CharacterCache::OutlineFaces(const MovieData& movie) {
  return [this, &movie](std::uint16_t id) -> cairo_font_face_t* {
    const Character* character = movie.Find(id);
    if (!character || !character->font) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<cairo_font_face_t>& face = outlineFaces_[id];
    // A null result leaves the slot empty, so the next request for this id tries again.
    if (!face) face = CreateOutlineFontFace(character->font);
    return face.get();
  };
}

}  // namespace engine
