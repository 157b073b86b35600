#include "engine/raster/mask_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine {

PixelBox PixelBox::Intersect(const PixelBox& other) const {
  return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

PixelBox PixelBox::Union(const PixelBox& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

namespace {

// Each byte of a premultiplied pixel times a / 255, rounded as the
// compositor rounds (two channels per multiplication).
std::uint32_t MultiplyChannels(std::uint32_t pixel, std::uint32_t a) {
  std::uint32_t redBlue = (pixel & 0xff00ffu) * a + 0x800080u;
  redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
  std::uint32_t alphaGreen = ((pixel >> 8) & 0xff00ffu) * a + 0x800080u;
  alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu)) & 0xff00ff00u;
  return alphaGreen | redBlue;
}

// The source as the compositor sees it: Cairo keeps a colour as 16-bit
// premultiplied channels rounded from the doubles, and hands their high
// bytes to the compositor.
std::uint32_t PremultipliedSource(double red, double green, double blue, double alpha) {
  auto channel = [](double value) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(value * 65535.0 + 0.5)) >> 8;
  };
  return channel(alpha) << 24 | channel(red * alpha) << 16 | channel(green * alpha) << 8 | channel(blue * alpha);
}

// One pixel of source over destination through coverage m. Every channel
// of a premultiplied source is at most its alpha, so no sum can pass 255;
// no coverage leaves the destination as it was, full coverage of an opaque
// source gives the source.
std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t m, std::uint32_t destination) {
  const std::uint32_t s = MultiplyChannels(source, m);
  return s + MultiplyChannels(destination, 255 - (s >> 24));
}

#ifdef __SSE2__
// Each 16-bit lane a * b / 255, rounded as MultiplyChannels rounds:
// (t + (t >> 8)) >> 8 of t = a * b + 128 is t * 257 >> 16.
__m128i MultiplyLanes(__m128i a, __m128i b) {
  return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(a, b), _mm_set1_epi16(0x80)), _mm_set1_epi16(0x101));
}

// Two pixels (as 16-bit lanes) of source over destination through their
// coverage (each pixel's four lanes holding its coverage).
__m128i BlendTwo(__m128i source, __m128i coverage, __m128i destination) {
  const __m128i s = MultiplyLanes(source, coverage);
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
  return _mm_add_epi16(s, MultiplyLanes(destination, _mm_xor_si128(alpha, _mm_set1_epi16(0xff))));
}

// Four pixels at once, with the four coverage bytes in `four`.
void BlendFour(__m128i source, std::uint32_t four, std::uint32_t* pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
  const __m128i pairs = _mm_unpacklo_epi16(words, words);  // m0 m0 m1 m1 m2 m2 m3 m3
  const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i low = BlendTwo(source, _mm_unpacklo_epi32(pairs, pairs), _mm_unpacklo_epi8(destination, zero));
  const __m128i high = BlendTwo(source, _mm_unpackhi_epi32(pairs, pairs), _mm_unpackhi_epi8(destination, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(low, high));
}
#endif

// The mask blended row by row. Glyph masks are mostly runs of no coverage
// and of full coverage: four pixels of either are settled at once.
void BlendRows(const CoverageMask& mask, int maskX, int maskY, std::uint8_t* rows, int stride, const PixelBox& box,
               std::uint32_t source) {
  const int width = box.x1 - box.x0;
  const bool opaque = source >> 24 == 255;
#ifdef __SSE2__
  const __m128i source16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), _mm_setzero_si128());
#endif
  for (int y = box.y0; y < box.y1; ++y) {
    const std::uint8_t* coverage =
        mask.pixels + static_cast<std::ptrdiff_t>(y - maskY) * mask.stride + (box.x0 - maskX);
    auto* pixel = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * stride) + box.x0;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      std::uint32_t four;
      std::memcpy(&four, coverage + x, sizeof four);
      if (four == 0) continue;
      if (four == 0xffffffffu && opaque) {
        pixel[x] = pixel[x + 1] = pixel[x + 2] = pixel[x + 3] = source;
        continue;
      }
#ifdef __SSE2__
      BlendFour(source16, four, pixel + x);
#else
      for (int i = x; i < x + 4; ++i) pixel[i] = BlendPixel(source, coverage[i], pixel[i]);
#endif
    }
    for (; x < width; ++x) pixel[x] = BlendPixel(source, coverage[x], pixel[x]);
  }
}

// The clip as whole-pixel rectangles of user space; false when it is
// anything else.
bool WholePixelClip(cairo_t* cr, std::vector<PixelBox>& boxes) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool whole = list->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height) && std::abs(r.x) < (1 << 28) && std::abs(r.y) < (1 << 28) &&
            r.width < (1 << 28) && r.height < (1 << 28);
    if (whole) {
      const int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
      boxes.push_back({x, y, x + static_cast<int>(r.width), y + static_cast<int>(r.height)});
    }
  }
  cairo_rectangle_list_destroy(list);
  return whole;
}

}  // namespace

bool BlendMaskOver(cairo_t* cr, const CoverageMask& mask, int x, int y) {
  MaskBlendTarget target(cr);
  return target.Blend(mask, x, y);
}

MaskBlendTarget::MaskBlendTarget(cairo_t* cr) : cr_(cr) {
  if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (ctm.xx != 1 || ctm.yx != 0 || ctm.xy != 0 || ctm.yy != 1 || ctm.x0 != 0 || ctm.y0 != 0) return;
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return;
  double scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  if (scaleX != 1 || scaleY != 1 || offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY) ||
      std::abs(offsetX) > (1 << 28) || std::abs(offsetY) > (1 << 28))
    return;
  std::vector<PixelBox> clip;
  if (!WholePixelClip(cr, clip)) return;
  rows_ = cairo_image_surface_get_data(target);
  if (!rows_) return;
  target_ = target;
  stride_ = cairo_image_surface_get_stride(target);
  dx_ = static_cast<int>(offsetX), dy_ = static_cast<int>(offsetY);
  surface_ = {0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
  clip_.reserve(clip.size());
  for (const PixelBox& userBox : clip) {
    const PixelBox box =
        PixelBox{userBox.x0 + dx_, userBox.y0 + dy_, userBox.x1 + dx_, userBox.y1 + dy_}.Intersect(surface_);
    if (!box.Empty()) clip_.push_back(box);
  }
}

bool MaskBlendTarget::ReadSource() {
  double red = 0, green = 0, blue = 0, alpha = 0;
  solid_ = cairo_pattern_get_rgba(cairo_get_source(cr_), &red, &green, &blue, &alpha) == CAIRO_STATUS_SUCCESS;
  source_ = solid_ ? PremultipliedSource(red, green, blue, alpha) : 0;
  sourceRead_ = true;
  return solid_;
}

bool MaskBlendTarget::Blend(const CoverageMask& mask, int x, int y) {
  // A context in error draws nothing, and neither does this.
  if (!target_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return false;
  if (!(sourceRead_ ? solid_ : ReadSource())) return false;
  if (!flushed_) {
    cairo_surface_flush(target_);
    flushed_ = true;
  }
  // In pixels of the target.
  const PixelBox masked{x + dx_, y + dy_, x + dx_ + mask.width, y + dy_ + mask.height};
  for (const PixelBox& clipBox : clip_) {
    const PixelBox box = clipBox.Intersect(masked);
    if (box.Empty()) continue;
    BlendRows(mask, masked.x0, masked.y0, rows_, stride_, box, source_);
    dirty_ = dirty_.Union(box);
  }
  return true;
}

void MaskBlendTarget::Release() {
  if (!dirty_.Empty())
    cairo_surface_mark_dirty_rectangle(target_, dirty_.x0 - dx_, dirty_.y0 - dy_, dirty_.x1 - dirty_.x0,
                                       dirty_.y1 - dirty_.y0);
  dirty_ = {};
  flushed_ = false;
}

}  // namespace engine
