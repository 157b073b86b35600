#pragma once

// Device-independent bitmap sections and memory device contexts: pixel
// memory of our own, 32 bits per pixel in blue, green, red, fourth-byte
// order, rows from the top, each row width × 4 bytes after the previous
// one; the device context is a Cairo image surface over the same pixels
// (CAIRO_FORMAT_ARGB32, whose little-endian byte order is exactly that).

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

// Cairo cannot make image surfaces with a side above this.
inline constexpr int kMaxDibSide = 32767;
// The largest pixel memory one section may take (1 GiB), so that a huge
// size fails cleanly instead of exhausting memory on first use.
inline constexpr std::int64_t kMaxDibBytes = std::int64_t{1} << 30;

// The bitmap header a section is created from.
struct DibHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows run from the top
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 32;
  std::uint32_t compression = 0;  // none
};

class DibSection {
 public:
  // A zeroed section, or null when the header asks for something other
  // than a top-down 32-bit uncompressed bitmap of at least 1 × 1 pixels, or
  // the pixels would exceed kMaxDibSide or kMaxDibBytes, or memory is short.
  static std::unique_ptr<DibSection> Create(const DibHeader& header);
  // A section over pixel memory that `owner` keeps alive for as long as
  // the section lives (rows width × 4 bytes apart, pixels left as they
  // are), so that drawing lands straight in someone else's picture. Null
  // when `pixels` is null or the size is one Create refuses.
  static std::unique_ptr<DibSection> Over(std::shared_ptr<void> owner, std::uint8_t* pixels, int width, int height);
  ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  std::uint8_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }

 private:
  DibSection(std::uint8_t* pixels, int width, int height, std::shared_ptr<void> owner = nullptr)
      : pixels_(pixels), width_(width), height_(height), owner_(std::move(owner)) {}
  std::uint8_t* pixels_;
  int width_;
  int height_;
  std::shared_ptr<void> owner_;  // null: the section allocated the pixels and frees them
};

// A memory device context: draws into whichever section is selected.
class MemoryDc {
 public:
  // Null when the context cannot be made.
  static std::unique_ptr<MemoryDc> CreateCompatible();
  ~MemoryDc();
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  // Makes the section the drawing target (the section must outlive the
  // selection). False, selecting nothing, when Cairo refuses the pixels.
  bool Select(DibSection* section);
  // The Cairo context drawing into the selected section; null before a
  // successful Select.
  cairo_t* Context() const { return context_; }
  // Makes Cairo's drawing visible in the pixels.
  void Flush() const;

 private:
  MemoryDc() = default;
  void ReleaseSurface();
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
};

}  // namespace platform
