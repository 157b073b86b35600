#pragma once

// TsfBitmap: an off-screen 32-bit bitmap with a memory device context of its
// own, which the hosted control draws into. Pixels are blue, green, red,
// fourth byte; rows run from the top, width × 4 bytes apart. The device
// context is a Cairo context over the same pixels.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/dib.h"
#include "platform/hosting.h"
#include "platform/picture.h"

namespace flash {

// Raised when the pixel memory or its device context cannot be made.
class BitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An optional drawing canvas bound to the bitmap's device context.
class TsfCanvas {
 public:
  virtual ~TsfCanvas() = default;
  virtual void SetHandle(cairo_t* dc) = 0;
};

class TsfBitmap {
 public:
  TsfBitmap() = default;
  ~TsfBitmap();
  TsfBitmap(const TsfBitmap&) = delete;
  TsfBitmap& operator=(const TsfBitmap&) = delete;

  // Negative sizes count as their absolute values. A zero side or the
  // current size changes nothing. Otherwise the old pixels go and new,
  // zeroed ones of that size come; on failure the bitmap is left without
  // pixels and one of the errors "Can't allocate the DIB handle" (with the
  // size), "Can't create compatible DC" or "Can't select an object into
  // DC" is raised.
  void SetSize(int width, int height);

  // Makes `picture`, of the bitmap's size, the memory the device context
  // draws into from now on instead of the bitmap's own (which is freed),
  // so that a drawing lands in the picture without a copy; its pixels are
  // taken as they are. The bitmap keeps the picture until the next
  // DrawInto or a SetSize to another size, which gives it memory of its
  // own again. Raises BitmapError for a picture of another size or one
  // the device context refuses (the bitmap is then unchanged).
  void DrawInto(std::shared_ptr<platform::Bitmap32> picture);
  // The picture drawn into (see DrawInto), or null.
  const std::shared_ptr<platform::Bitmap32>& Picture() const { return picture_; }

  // Every pixel becomes `value` (blue in the low byte).
  void Fill(std::uint32_t value);
  // The pixels of `rect`, clipped to the bitmap, become `value`. When the
  // bitmap draws into a picture that someone else holds too, it first
  // takes a copy of its own to fill, so that a held picture never changes.
  void FillRect(const platform::Rect& rect, std::uint32_t value);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint8_t* Pixels() const { return section_ ? section_->Pixels() : nullptr; }
  std::uint8_t* Row(int row) const { return Pixels() + static_cast<std::size_t>(row) * width_ * 4; }
  // The device context; null while the bitmap has no pixels.
  cairo_t* DC() const { return dc_ ? dc_->Context() : nullptr; }
  // Makes what was drawn into the device context visible in the pixels.
  void Flush() const;

  void SetCanvas(TsfCanvas* canvas);
  bool alpha = false;  // these two select a blending fill path
  bool blend = false;

  // The live bitmap whose device context is `dc`, or null.
  static TsfBitmap* FromDC(cairo_t* dc);
  static std::size_t LiveCount();

 private:
  void Release();
  // Selects `section` into the device context and keeps it; false, with
  // the old section selected again, when the context refuses it.
  bool Select(std::unique_ptr<platform::DibSection> section);
  // Gives up a shared picture for a copy of its pixels in memory of the
  // bitmap's own.
  void TakeOwnCopy();

  std::unique_ptr<platform::DibSection> section_;
  std::shared_ptr<platform::Bitmap32> picture_;  // whose memory section_ is, or null
  std::unique_ptr<platform::MemoryDc> dc_;
  TsfCanvas* canvas_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace flash
