#pragma once

// Pictures of the corpus runs: a drawn image as the rule's RGB planes, and
// the picture that shows where a run differs from the reference.

#include <cairo.h>

#include <string>

#include "tests/support/corpus_rule.h"

namespace testsupport {

// An ARGB32 (premultiplied) image composited over white.
RgbPicture PictureFromImage(cairo_surface_t* image);

// Three panels side by side, written as a PNG file: `rendered`, the
// reference, and the reference faded with the comparison's mismatches in
// red. False when the file cannot be written.
bool WriteDiffPicture(const RgbPicture& rendered, const RgbPicture& reference, const CorpusComparison& comparison,
                      const std::string& path);

}  // namespace testsupport
