#include "engine/raster/character_cache.h"

namespace engine {

bool CharacterCache::OpenFontData(std::uint16_t fontId, std::shared_ptr<const std::vector<std::uint8_t>> data) {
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

cairo_surface_t* CharacterCache::BitmapSurface(std::uint16_t id, const Bitmap& bitmap) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<cairo_surface_t>& surface = surfaces_[id];
  if (!surface) surface = WrapBitmap(bitmap);
  return surface.get();
}

BitmapLookup CharacterCache::Bitmaps(const MovieData& movie) {
  return [this, &movie](std::uint16_t id) -> cairo_surface_t* {
    const Bitmap* bitmap = movie.FindBitmap(id);
    return bitmap ? BitmapSurface(id, *bitmap) : nullptr;
  };
}

FontLookup CharacterCache::Fonts(const MovieData& movie) const {
  return [this, &movie](std::uint16_t id) { return DrawableFont(movie.FindFont(id), FontFace(id)); };
}

}  // namespace engine
