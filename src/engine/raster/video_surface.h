#pragma once

// Video pictures as drawable bitmaps.

#include <memory>

#include "engine/decode/video/video_picture.h"
#include "engine/raster/bitmap.h"

namespace engine {

// A Cairo ARGB32 copy of a picture decoded as premultiplied kBgra (Cairo's
// layout on little-endian machines). A copy, so that targets which keep
// their sources until a page is finished (PDF) never see the decoder reuse
// its buffer. Null for another pixel format or when Cairo cannot allocate.
std::shared_ptr<Bitmap> VideoPictureBitmap(const VideoPicture& picture);

}  // namespace engine
