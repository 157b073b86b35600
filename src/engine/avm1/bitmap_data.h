#pragma once

// flash.display.BitmapData as a script object over a PixelBuffer. The
// pixels of every bitmap alive count against the movie's pixel budget.

#include <memory>

#include "engine/avm1/object.h"
#include "engine/decode/bitmap.h"
#include "engine/avm1/pixels.h"

namespace engine::avm1 {

class Vm;

// Pixels of all bitmaps alive, against kMaxBitmapDataPixelsPerMovie.
struct PixelAccount {
  std::size_t used = 0;
};

class BitmapDataObject final : public Object {
 public:
  BitmapDataObject(Object* proto, std::shared_ptr<PixelBuffer> pixels, std::shared_ptr<PixelAccount> account);
  ~BitmapDataObject() override;
  // Null once disposed (or when it could not be made).
  const std::shared_ptr<PixelBuffer>& Pixels() const { return pixels_; }
  void Dispose();

 private:
  std::shared_ptr<PixelBuffer> pixels_;
  std::shared_ptr<PixelAccount> account_;
};

// The pixels as the engine draws them (premultiplied ARGB words).
std::shared_ptr<const Bitmap> ToEngineBitmap(const PixelBuffer& pixels);

// The BitmapData an object is, or null.
BitmapDataObject* AsBitmapData(const Value& v);

// Installs flash.display.BitmapData.
void InstallBitmapBuiltins(Vm& vm);

}  // namespace engine::avm1
