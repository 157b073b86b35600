#pragma once

// Draws a metafile's picture with Cairo into a 24-bit bitmap: the route of
// import option -1, where the platform's picture decoder would draw it.

#include <cstdint>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/metafile/model.h"

namespace pdf {

// The picture's frame over the whole bitmap of `width` × `height` pixels,
// on white, antialiased. False when the size is beyond the bitmap limits
// or Cairo cannot make its surface.
bool DrawMetafile(const TMetafilePicture& picture, std::int32_t width, std::int32_t height, TDIBitmap& bitmap);

}  // namespace pdf
