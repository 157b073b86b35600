#pragma once

// Draws one TIFF page, whatever its compression, into a 24-bit bitmap with
// libtiff: the route for import options below 0, where the platform's
// picture decoder would draw the page. A page with alpha is laid over
// white.

#include <cstddef>
#include <string_view>

#include "pdf/images/codecs/bitmap_dib.h"

namespace pdf {

// False when libtiff cannot read the page or its size is beyond the
// bitmap limits. libtiff's messages are swallowed, never printed.
bool DrawTiffPage(std::string_view file, std::size_t pageIndex, TDIBitmap& bitmap);

}  // namespace pdf
