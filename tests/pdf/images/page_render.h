#pragma once

// One imported picture on a one-page PDF, and that page as poppler and mupdf
// render it, for the tests that compare imported pictures with an outside
// decoder's view of the same file.

#include <cstdint>
#include <string>

#include "tests/support/process.h"

namespace imagetests {

// A one-page PDF whose page has the picture's size in points and shows the
// picture over it; the file says PDF 1.5 when the image holds 16-bit
// samples. Empty, and `imported` false, when the import fails.
std::string PageWithPicture(const std::string& picture, std::int32_t option, std::int32_t mode, bool& imported);

// A one-page PDF of `width` × `height` points showing plain 8-bit samples
// (`colourSpace` a device space name such as "DeviceCMYK") over it: the
// reference page for colours whose conversion to RGB each renderer does its
// own way.
std::string PageWithSamples(const std::string& samples, std::uint32_t width, std::uint32_t height,
                            const std::string& colourSpace);

enum class Renderer { Poppler, Mupdf };
const char* RendererName(Renderer renderer);

// Page 1 of the file rendered at `zoom` device pixels per point, reduced to
// the device pixel at the centre of each zoom × zoom block, so one pixel per
// picture pixel: 8-bit RGB rows from the top, or CMYK from mupdf when
// `cmyk` is set. Empty when the renderer fails.
struct RenderedPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;
};
RenderedPage RenderPage(Renderer renderer, const std::string& path, const testsupport::TempDir& dir,
                        std::uint32_t zoom, bool cmyk = false);

// The mean difference over all channels of two equally long pictures (the
// largest one is rastertests::LargestChannelDifference); 256 when the sizes
// differ.
double MeanChannelDifference(const std::string& a, const std::string& b);

// Writes bytes to a file; false when it cannot.
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace imagetests
