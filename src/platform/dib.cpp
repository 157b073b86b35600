/*
 * Makes bitmap sections whose pixels are either allocated here or borrowed from an owner, and
 * memory device contexts that wrap a selected section in a Cairo image surface and context. A
 * section must outlive its selection, Cairo draws straight into its pixels, and Flush must run
 * before the pixels are read.
 */
#include "platform/dib.h"

#include <cstdlib>
#include <new>

namespace platform {

namespace {

bool SizeAllowed(std::int64_t width, std::int64_t height) {
  // The sides are checked first, so the product cannot overflow int64. For example, 32767 x 32767
  // x 4 is about 4.3e9 bytes, which is over kMaxDibBytes and is refused.
  return width >= 1 && height >= 1 && width <= kMaxDibSide && height <= kMaxDibSide &&
         width * height * 4 <= kMaxDibBytes;
}

}  // namespace

std::unique_ptr<DibSection> DibSection::Create(const DibHeader& header) {
  if (header.size != 40 || header.planes != 1 || header.bitCount != 32 || header.compression != 0) return nullptr;
  if (header.height >= 0) return nullptr;
  const std::int64_t width = header.width;
  // The height is negated in 64 bits, so the most negative int32 cannot overflow; -600 becomes 600
  // rows.
  const std::int64_t height = -std::int64_t{header.height};
  if (!SizeAllowed(width, height)) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width * height), 4));
  if (pixels == nullptr) return nullptr;
  return std::unique_ptr<DibSection>(new (std::nothrow) DibSection(pixels, static_cast<int>(width),
                                                                   static_cast<int>(height)));
}

std::unique_ptr<DibSection> DibSection::Over(std::shared_ptr<void> owner, std::uint8_t* pixels, int width,
                                             int height) {
  if (pixels == nullptr || !owner || !SizeAllowed(width, height)) return nullptr;
  return std::unique_ptr<DibSection>(new (std::nothrow) DibSection(pixels, width, height, std::move(owner)));
}

DibSection::~DibSection() {
  // A borrowed section leaves freeing to its owner, whose reference drops with owner_.
  if (!owner_) std::free(pixels_);
}

std::unique_ptr<MemoryDc> MemoryDc::CreateCompatible() { return std::unique_ptr<MemoryDc>(new (std::nothrow) MemoryDc()); }

MemoryDc::~MemoryDc() { ReleaseSurface(); }

void MemoryDc::ReleaseSurface() {
  if (context_ != nullptr) cairo_destroy(context_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  context_ = nullptr;
  surface_ = nullptr;
}

bool MemoryDc::Select(DibSection* section) {
  // Any earlier selection is dropped first, so a failed Select leaves nothing selected.
  ReleaseSurface();
  if (section == nullptr) return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(section->Pixels(), CAIRO_FORMAT_ARGB32,
                                                                 section->Width(), section->Height(),
                                                                 section->Stride());
  // Cairo hands back an error surface rather than null, so its status decides, and that surface
  // still needs destroying.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* context = cairo_create(surface);
  if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    return false;
  }
  surface_ = surface;
  context_ = context;
  return true;
}

void MemoryDc::Flush() const {
  if (surface_ != nullptr) cairo_surface_flush(surface_);
}

}  // namespace platform
