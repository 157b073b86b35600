/*
 * Renders one movie frame into a Cairo image and writes such an image out as a PNG.
 * RenderFrameImage checks the size, allocates an ARGB32 surface and loads the movie into a Player
 * of its own at level 0. That player goes to the frame and draws into the surface. StageImageSize
 * converts the stage's twips into a pixel size at a scale. WritePngFile turns Cairo's
 * premultiplied pixels into straight RGBA bytes for libpng's simplified write API.
 */
#include "engine/frame_image.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace engine {

Surface RenderFrameImage(std::shared_ptr<const Movie> movie, int frame, int width, int height, ScaleMode mode,
                         DrawReport* report, const std::filesystem::path& movieFolder) {
  // Checked before allocating, so a huge request fails with a clear message instead of a failed
  // allocation.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    throw std::runtime_error("image size " + std::to_string(width) + " x " + std::to_string(height) +
                             " is outside 1.." + std::to_string(kMaxImageSide));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // The surface is owned from here on, so the throws below still destroy it.
  Surface image(surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot allocate a " + std::to_string(width) + " x " + std::to_string(height) + " image");
  Player player;
  player.SetMovieFolder(movieFolder);
  player.LoadMovie(0, std::move(movie));
  player.GotoFrame(frame);
  {
    // Destroyed also when the draw throws (a movie's kept data that cannot be read back).
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface), cairo_destroy);
    const DrawReport drawn = player.Draw(cr.get(), 0, 0, width, height, mode);
    if (report) *report = drawn;
  }
  // Flushed so that the caller reading the surface's data sees everything Cairo drew.
  cairo_surface_flush(surface);
  return image;
}

void StageImageSize(const Movie& movie, double scale, int& width, int& height) {
  const RectTwips stage = movie.StageRect();
  // At 20 twips a pixel, an 11000-twip-wide stage at scale 1 is 550 pixels wide, and at scale 2.5
  // it is 1375.
  const double w = std::round(static_cast<double>(stage.Width()) / kTwipsPerPixel * scale);
  const double h = std::round(static_cast<double>(stage.Height()) / kTwipsPerPixel * scale);
  // Written as a negated comparison so that a NaN size, which compares false, is refused as well.
  if (!(w <= kMaxImageSide && h <= kMaxImageSide))
    throw std::runtime_error("the picture would be " + std::to_string(static_cast<long long>(w)) + " x " +
                             std::to_string(static_cast<long long>(h)) + " pixels, more than " +
                             std::to_string(kMaxImageSide) + " on a side");
  // A stage of zero size, or a scale that rounds to 0 or below, still yields a 1 × 1 image.
  width = std::max(1, static_cast<int>(w));
  height = std::max(1, static_cast<int>(h));
}

void WritePngFile(cairo_surface_t* image, const std::string& path) {
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (!data || width <= 0 || height <= 0) throw std::runtime_error("cannot write " + path + ": the image is empty");

  std::vector<png_byte> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // A Cairo ARGB32 pixel is a native-endian 32-bit word with alpha in the top byte, so reading
    // whole words gives the same channel shifts on any byte order.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    png_byte* out = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      // Undoes premultiplication with rounding: a channel of 64 at alpha 128 gives (64 × 255 + 64)
      // / 128 = 128; fully transparent pixels become 0, and the min caps values at 255.
      auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      out[x * 4 + 0] = static_cast<png_byte>(un((p >> 16) & 0xFF));
      out[x * 4 + 1] = static_cast<png_byte>(un((p >> 8) & 0xFF));
      out[x * 4 + 2] = static_cast<png_byte>(un(p & 0xFF));
      out[x * 4 + 3] = static_cast<png_byte>(a);
    }
  }
  png_image png;
  // libpng's simplified API needs the png_image zeroed apart from version and the fields set next.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // Cleared so that only an errno set by this write is reported.
  errno = 0;
  // A row stride of 0 lets libpng take rows as width × 4 bytes, which matches how rgba was filled.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    // The system's reason (a full disk, a size limit) says more than
    // libpng's "Write Error".
    const std::string reason = errno != 0 ? std::strerror(errno) : png.message[0] ? png.message : "write error";
    // Releases what libpng kept for the failed write before throwing.
    png_image_free(&png);
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
}

}  // namespace engine
