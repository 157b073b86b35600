#pragma once

// The toolkit's pictures: a 32-bit device-independent picture and the JPEG
// picture that encodes itself with libjpeg when saved.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/stream.h"

namespace platform {

// Raised by picture operations that cannot be done (an empty source, an
// encoder failure).
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels 4 bytes each in blue, green, red, fourth-byte order, rows from the
// top, each row width × 4 bytes after the previous one.
class Bitmap32 {
 public:
  // A zeroed picture. Throws PictureError for sizes below 1 or when memory
  // is short.
  Bitmap32(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }
  std::uint8_t* Row(int row) { return pixels_.data() + static_cast<std::size_t>(row) * Stride(); }
  const std::uint8_t* Row(int row) const { return pixels_.data() + static_cast<std::size_t>(row) * Stride(); }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

enum class PixelFormat { kDefault, k24Bit, k32Bit };

// A 24-bit picture that produces a baseline JPEG file (quality 90 unless
// set otherwise, three components, RGB colours exactly as taken) when saved.
class JpegPicture {
 public:
  int Width() const;
  int Height() const;
  bool Empty() const { return !image_; }

  // How the picture decodes; kept as a setting, it does not change encoding.
  void SetPixelFormat(PixelFormat format) { pixelFormat_ = format; }
  PixelFormat GetPixelFormat() const { return pixelFormat_; }

  // The encoder's quality, 1..100 (values outside are clamped); bytes
  // already made are made again at the new quality.
  void SetQuality(int quality);
  int Quality() const { return quality_; }

  // Takes the image of `bitmap`, sharing its pixels. An empty source (null)
  // raises PictureError: there is nothing to show.
  void Assign(std::shared_ptr<const Bitmap32> bitmap);

  // Writes the whole JPEG file, start-of-image to end-of-image marker, at
  // the stream's position. Raises PictureError when empty or when the
  // encoder fails. The bytes are made on the first save and kept.
  void SaveToStream(Stream& stream);
  const std::vector<std::uint8_t>& JpegData();

  static constexpr int kQuality = 90;

 private:
  std::shared_ptr<const Bitmap32> image_;
  std::vector<std::uint8_t> jpeg_;
  PixelFormat pixelFormat_ = PixelFormat::kDefault;
  int quality_ = kQuality;
};

// Encodes rows of red, green, blue bytes (row r at rgb + r × width × 3).
// Throws PictureError when libjpeg fails.
std::vector<std::uint8_t> EncodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality);

}  // namespace platform
