#pragma once

// Bitmap characters as Cairo sources.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/decode/bitmap.h"

namespace engine {

// A Cairo image surface showing the bitmap's own pixels (no copy): the
// bitmap must outlive it, and nothing may draw into it.
std::shared_ptr<cairo_surface_t> WrapBitmap(const Bitmap& bitmap);

// Finds a bitmap character's surface by id; null when the movie has no
// bitmap of that id.
using BitmapLookup = std::function<cairo_surface_t*(std::uint16_t characterId)>;

}  // namespace engine
