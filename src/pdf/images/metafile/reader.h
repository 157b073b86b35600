#pragma once

// Our metafile reader: placeable Windows metafiles (WMF with the 22-byte
// Aldus header) and enhanced metafiles (EMF) are played record by record
// through one device context into the same picture model. A WMF plays as
// the platform replays it onto an enhanced metafile: into a device space of
// its bounding box, where one logical unit of the header's box is one
// device unit. Text is kept as lines of characters placed one by one,
// arcs as cubic curves, bitmaps (DIBs of the stretching and block
// transfer records) as pictures stretched over their rectangles, pattern
// brushes as their average colour; clipping by rectangles, paths and
// regions of rectangles is kept. Records that
// draw nothing we keep (palettes, region objects, escapes) are skipped.

#include <cstddef>
#include <string_view>

#include "pdf/images/metafile/model.h"

namespace pdf {

// Most records a metafile may hold before it fails as hostile.
inline constexpr std::size_t kMaxMetafileRecords = std::size_t{1} << 22;

// Reads a placeable WMF. False when the headers are wrong, the box or the
// units per inch are zero, a record runs past the data or is shorter than
// its parameters, or a limit is exceeded.
bool ReadWmf(std::string_view file, TMetafilePicture& picture);

// Reads an EMF. False for the same reasons, and for a header record whose
// frame and bounds both describe an empty picture.
bool ReadEmf(std::string_view file, TMetafilePicture& picture);

// Either of the two, by the file's leading bytes.
bool ReadMetafile(std::string_view file, TMetafilePicture& picture);

}  // namespace pdf
