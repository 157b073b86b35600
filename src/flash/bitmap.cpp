/*
 * Manages a TsfBitmap's pixel storage: a top-down DIB section selected into a memory device
 * context, possibly lying over the pixels of a Bitmap32 the caller gives. A process-wide registry
 * guarded by a mutex holds every bitmap that owns a device context, so FromDC can map a cairo
 * context back to its bitmap. SetSize allocates the section and context and registers the bitmap;
 * Release unregisters it and drops both. DrawInto points the context at an outside picture, and
 * FillRect first makes a private copy when others still hold that picture. An attached canvas is
 * handed the current context after each change.
 */
#include "flash/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace flash {
namespace {

// Every bitmap that owns a device context, so that a bitmap can be found
// from its device context. Bitmaps live on several threads (a conversion
// may run on a worker), hence the lock.
struct LiveList {
  std::mutex mutex;
  std::set<TsfBitmap*> bitmaps;
};

LiveList& TheLiveList() {
  static LiveList list;
  return list;
}

// Called only after SetSize has made the device context; Release leaves only when one exists, so
// entries and removals pair up.
void Enter(TsfBitmap* bitmap) {
  LiveList& list = TheLiveList();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.bitmaps.insert(bitmap);
}

void Leave(TsfBitmap* bitmap) {
  LiveList& list = TheLiveList();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.bitmaps.erase(bitmap);
}

// A new top-down pixel section of the given size; BitmapError when there
// is no memory for it.
std::unique_ptr<platform::DibSection> NewSection(int width, int height) {
  platform::DibHeader header;
  header.width = width;
  // A negative height asks for a top-down section, row 0 first.
  header.height = -height;
  std::unique_ptr<platform::DibSection> section = platform::DibSection::Create(header);
  if (!section) {
    throw BitmapError("Can't allocate the DIB handle (" + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels)");
  }
  return section;
}

}  // namespace

TsfBitmap::~TsfBitmap() { Release(); }

void TsfBitmap::Release() {
  if (dc_) {
    Leave(this);
    // The canvas drops the handle before the context it names is destroyed.
    if (canvas_ != nullptr) canvas_->SetHandle(nullptr);
  }
  dc_.reset();
  section_.reset();
  picture_.reset();
}

void TsfBitmap::SetSize(int width, int height) {
  width = std::abs(width);
  height = std::abs(height);
  // Signs are dropped, so -10 by 5 becomes 10 by 5; a zero side or the current size keeps the
  // existing storage.
  if (width == 0 || height == 0 || (width == width_ && height == height_)) return;

  Release();
  // The size is zeroed before allocating, so when an error is thrown the bitmap reports no size
  // and holds no storage.
  width_ = 0;
  height_ = 0;
  std::unique_ptr<platform::DibSection> section = NewSection(width, height);
  std::unique_ptr<platform::MemoryDc> dc = platform::MemoryDc::CreateCompatible();
  if (!dc) throw BitmapError("Can't create compatible DC");
  if (!dc->Select(section.get())) throw BitmapError("Can't select an object into DC");

  // Members take the new objects only once selection succeeded; on an error the local unique_ptrs
  // free them.
  section_ = std::move(section);
  dc_ = std::move(dc);
  Enter(this);
  if (canvas_ != nullptr) canvas_->SetHandle(dc_->Context());
  width_ = width;
  height_ = height;
}

bool TsfBitmap::Select(std::unique_ptr<platform::DibSection> section) {
  if (!section || !dc_) return false;
  if (!dc_->Select(section.get())) {
    // On failure the previous section is selected again so the context keeps a target, and the
    // canvas gets the context anew.
    dc_->Select(section_.get());
    if (canvas_ != nullptr) canvas_->SetHandle(dc_->Context());
    return false;
  }
  // The old section is freed only after the new one is selected.
  section_ = std::move(section);
  if (canvas_ != nullptr) canvas_->SetHandle(dc_->Context());
  return true;
}

void TsfBitmap::DrawInto(std::shared_ptr<platform::Bitmap32> picture) {
  if (!picture || picture->Width() != width_ || picture->Height() != height_) {
    throw BitmapError("Can't draw into a picture of another size than the bitmap's (" + std::to_string(width_) +
                      " x " + std::to_string(height_) + " pixels)");
  }
  // Drawing into the picture already in use changes nothing.
  if (picture == picture_) return;
  if (!Select(platform::DibSection::Over(picture, picture->Row(0), width_, height_)))
    throw BitmapError("Can't select an object into DC");
  // picture_ keeps the outside pixels alive while the section lies over them.
  picture_ = std::move(picture);
}

void TsfBitmap::TakeOwnCopy() {
  std::unique_ptr<platform::DibSection> own = NewSection(width_, height_);
  // Pending drawing is flushed first so the copy holds it; 4 bytes per pixel, so 100 by 50 copies
  // 20000 bytes.
  Flush();
  std::memcpy(own->Pixels(), section_->Pixels(), static_cast<std::size_t>(width_) * height_ * 4);
  if (!Select(std::move(own))) throw BitmapError("Can't select an object into DC");
  picture_.reset();
}

void TsfBitmap::Fill(std::uint32_t value) { FillRect({0, 0, width_, height_}, value); }

void TsfBitmap::FillRect(const platform::Rect& rect, std::uint32_t value) {
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, width_);
  const int bottom = std::min(rect.bottom, height_);
  if (left >= right || top >= bottom || Pixels() == nullptr) return;
  // The bitmap holds its picture twice: itself and as its section's owner.
  if (picture_ && picture_.use_count() > 2) TakeOwnCopy();
  Flush();
  for (int r = top; r < bottom; ++r) {
    auto* row = reinterpret_cast<std::uint32_t*>(Row(r));
    std::fill(row + left, row + right, value);
  }
  // Pixels were written directly, so cairo must discard what it cached for the surface.
  if (dc_ && dc_->Context() != nullptr) cairo_surface_mark_dirty(cairo_get_target(dc_->Context()));
}

void TsfBitmap::Flush() const {
  if (dc_) dc_->Flush();
}

void TsfBitmap::SetCanvas(TsfCanvas* canvas) {
  canvas_ = canvas;
  if (canvas_ != nullptr) canvas_->SetHandle(DC());
}

TsfBitmap* TsfBitmap::FromDC(cairo_t* dc) {
  if (dc == nullptr) return nullptr;
  LiveList& list = TheLiveList();
  std::lock_guard<std::mutex> lock(list.mutex);
  // A linear search under the lock; null when no registered bitmap uses that context.
  for (TsfBitmap* bitmap : list.bitmaps) {
    if (bitmap->DC() == dc) return bitmap;
  }
  return nullptr;
}

std::size_t TsfBitmap::LiveCount() {
  LiveList& list = TheLiveList();
  std::lock_guard<std::mutex> lock(list.mutex);
  return list.bitmaps.size();
}

}  // namespace flash
