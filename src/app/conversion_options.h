#pragma once

// What the conversion options mean, shared by the command line and the
// window: frame lists as people write them, page size names, and where a
// frame's picture goes on its page.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/convert.h"

namespace app {

// Raised for an option value that cannot be used; the text says which
// value and why.
class OptionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr int kMinJpegQuality = 1;
inline constexpr int kMaxJpegQuality = 100;
inline constexpr int kDefaultJpegQuality = 90;

// "1-10,15,20-" as frame ranges counted from 1: single frames, closed
// ranges and ranges open at the end ("20-"); spaces around the items are
// allowed. Empty items, zero, descending ranges and other text are an
// OptionError.
std::vector<FrameRange> ParseFrameList(std::string_view text);
// The ranges written back in the form ParseFrameList reads.
std::string FrameListText(const std::vector<FrameRange>& ranges);

// The frames (from 0) that a selection takes from a movie of frameCount
// frames, in increasing order, each once; every frame when `ranges` is
// empty. Parts of ranges beyond the movie are dropped; a selection that
// takes no frame at all is an OptionError saying so.
std::vector<std::int32_t> SelectedFrames(const std::vector<FrameRange>& ranges, std::int32_t frameCount);

// "double", "stage", "A4", "letter" (any case) and back.
std::optional<PageSize> PageSizeFromName(std::string_view name);
const char* PageSizeName(PageSize size);

// A page's size and the rectangle (from its top left corner, y down) that a
// frame's picture covers, in points.
struct PageLayout {
  double pageWidth = 0, pageHeight = 0;
  double left = 0, top = 0, width = 0, height = 0;
};

// The layout of a picture captured at playerWidth x playerHeight pixels
// (twice the stage). kDouble: page and picture of the player's size.
// kStage: half of it, so a stage pixel is a point. kA4, kLetter: the paper
// turned the way the frame is (landscape for a frame wider than high), the
// frame as large as fits and centred.
PageLayout LayoutFor(PageSize size, std::int32_t playerWidth, std::int32_t playerHeight);

// The quality checked against 1..100 (OptionError outside).
int CheckedJpegQuality(int quality);
// The island resolution (pixels per point) checked against
// kMinIslandResolution..kMaxIslandResolution (OptionError outside).
double CheckedIslandResolution(double pixelsPerPoint);

}  // namespace app
