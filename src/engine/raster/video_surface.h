#pragma once

// Video pictures as Cairo sources.

#include <cairo.h>

#include <memory>

#include "engine/decode/video/video_picture.h"

namespace engine {

// A Cairo image surface over the pixels of a picture decoded as
// premultiplied kBgra (Cairo's layout on little-endian machines), without
// copying them: the surface holds the picture, and the decoder never
// converts into a picture someone holds, so targets that keep their sources
// until a page is finished (PDF) see the right pixels. RGB24 for opaque
// pictures (their alpha bytes are 255, so code reading them as ARGB32 sees
// the same), ARGB32 otherwise. Null for another pixel format or when Cairo
// fails.
std::shared_ptr<cairo_surface_t> VideoPictureSurface(std::shared_ptr<const VideoPicture> picture);

}  // namespace engine
