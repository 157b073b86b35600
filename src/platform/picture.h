#pragma once

// The toolkit's pictures: a 32-bit device-independent picture and the JPEG
// picture that encodes itself with libjpeg when saved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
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

  // A picture whose pixels are left as the allocator gives them, for a
  // caller that writes every pixel before reading any (a frame copied in).
  // Throws like the constructor.
  static std::unique_ptr<Bitmap32> ForOverwrite(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }
  std::uint8_t* Row(int row) { return pixels_.get() + static_cast<std::size_t>(row) * Stride(); }
  const std::uint8_t* Row(int row) const { return pixels_.get() + static_cast<std::size_t>(row) * Stride(); }
  std::span<const std::uint8_t> Pixels() const { return {pixels_.get(), ByteCount()}; }
  std::size_t ByteCount() const { return static_cast<std::size_t>(Stride()) * static_cast<std::size_t>(height_); }
  // True when both have the same size and every byte of their pixels is equal.
  bool SamePixels(const Bitmap32& other) const;
  // A 128-bit hash (XXH3) of the size and the pixels: equal pictures give
  // equal digests, and different ones almost never do.
  std::array<std::uint64_t, 2> Digest() const;

 private:
  struct Uninitialised {};
  Bitmap32(int width, int height, Uninitialised);

  struct FreePixels {
    void operator()(std::uint8_t* pixels) const;
  };

  int width_;
  int height_;
  std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
};

// Pictures of one size whose pixel memory is handed back when the last
// owner lets go and given out again, so that a picture per frame costs no
// allocation, no zero fill and no page faults once the first few exist.
// A given-out picture holds whatever pixels its memory last held. Safe to
// use from several threads; pictures may outlive the pool (they are then
// freed as usual).
class BitmapPool {
 public:
  // At most this many idle pictures are kept; more are freed.
  static constexpr std::size_t kMaxIdle = 8;

  BitmapPool();
  // A picture of width × height pixels, recycled when an idle one of that
  // size exists (idle pictures of another size are freed). Throws like
  // Bitmap32's constructor.
  std::shared_ptr<Bitmap32> Acquire(int width, int height);
  // Idle pictures kept now.
  std::size_t IdleCount() const;

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<Bitmap32>> idle;
  };
  std::shared_ptr<Shelf> shelf_;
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

  // Optimised Huffman tables: smaller files for more encoding time, still
  // baseline JPEG. Off until set; bytes already made are made again.
  void SetOptimizeCoding(bool optimize);
  bool OptimizeCoding() const { return optimizeCoding_; }

  // Takes the image of `bitmap`, sharing its pixels. An empty source (null)
  // raises PictureError: there is nothing to show.
  void Assign(std::shared_ptr<const Bitmap32> bitmap);
  // The image taken, or null.
  const std::shared_ptr<const Bitmap32>& Image() const { return image_; }

  // Writes the whole JPEG file, start-of-image to end-of-image marker, at
  // the stream's position. Raises PictureError when empty or when the
  // encoder fails. The bytes are made on the first save and kept.
  void SaveToStream(Stream& stream);
  const std::string& JpegData();
  // The JPEG file's bytes handed over to the caller without a copy; the
  // picture makes them again if it is saved afterwards.
  std::string TakeJpegData();

  static constexpr int kQuality = 90;

 private:
  std::shared_ptr<const Bitmap32> image_;
  std::string jpeg_;
  PixelFormat pixelFormat_ = PixelFormat::kDefault;
  int quality_ = kQuality;
  bool optimizeCoding_ = false;
};

// What the encoder makes of a picture besides its pixels.
struct JpegSettings {
  int quality = JpegPicture::kQuality;
  bool optimizeCoding = false;  // optimised Huffman tables (still baseline)
};

// Encodes rows of red, green, blue bytes (row r at rgb + r × width × 3).
// Throws PictureError when libjpeg fails.
std::string EncodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality);
// Encodes a 32-bit picture as it is stored (blue, green, red, fourth byte
// ignored): the same file as EncodeJpegRgb makes of its colours, without a
// converted copy. Throws PictureError when libjpeg fails.
std::string EncodeJpegBgrx(const Bitmap32& bitmap, const JpegSettings& settings);

}  // namespace platform
