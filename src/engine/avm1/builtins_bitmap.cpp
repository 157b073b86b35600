// flash.display.BitmapData: pixel reads and writes, fills, copies, colour
// transforms, noise, Perlin noise, thresholds and flood fills in the
// interpreter; draw, applyFilter and loadBitmap through the display host.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/builtins.h"

namespace engine::avm1 {

// The constructor charges nothing against the pixel budget; Make adds the pixel count to the
// shared account before building the object, and Dispose gives it back.
BitmapDataObject::BitmapDataObject(Object* proto, std::shared_ptr<PixelBuffer> pixels,
                                   std::shared_ptr<PixelAccount> account)
    : Object(proto, ObjectClass::kHost), pixels_(std::move(pixels)), account_(std::move(account)) {}

// Destruction runs Dispose so the pixel count goes back to the account even when a script never
// calls dispose(); because Dispose resets pixels_, a later call finds no buffer and subtracts
// nothing.
BitmapDataObject::~BitmapDataObject() { Dispose(); }

void BitmapDataObject::Dispose() {
  // The count is width times height. std::min keeps the unsigned total from wrapping below zero,
  // and it is skipped once the buffer is gone. After this, every accessor sees no pixels and
  // returns its disposed value, such as -1.
  if (pixels_ && account_) {
    const std::size_t n = static_cast<std::size_t>(pixels_->width()) * static_cast<std::size_t>(pixels_->height());
    account_->used -= std::min(account_->used, n);
  }
  pixels_.reset();
}

// Converts straight-alpha ARGB into premultiplied pixels with alpha unchanged. Each colour channel
// becomes channel * alpha / 255, rounded. For example, 0x80FF0000 gives red (255*128+127)/255 =
// 128, so the result is 0x80800000.
std::shared_ptr<const Bitmap> ToEngineBitmap(const PixelBuffer& pixels) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = pixels.width();
  bitmap->height = pixels.height();
  bitmap->pixels.reserve(pixels.Pixels().size());
  for (std::uint32_t argb : pixels.Pixels()) {
    const std::uint32_t a = argb >> 24;
    auto channel = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255; };
    bitmap->pixels.push_back((a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
  }
  return bitmap;
}

// The dynamic_cast yields null for any object of another class, so callers treat such values as
// "no bitmap".
BitmapDataObject* AsBitmapData(const Value& v) {
  return dynamic_cast<BitmapDataObject*>(v.AsObject());
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Null covers two cases: self is not a bitmap, or the bitmap has been disposed. Each native's
// early return therefore handles both.
PixelBuffer* ThisPixels(const Value& self) {
  BitmapDataObject* b = AsBitmapData(self);
  return b ? b->Pixels().get() : nullptr;
}

// Reads a named member and converts it to a number. Rectangles, points and transforms from scripts
// are read only by their member names, whatever their class.
double Num(Vm& vm, const Value& object, const char* name) { return vm.ToNumber(vm.GetMember(object, name)); }

// NaN and infinities become 0. Other values are floored, then clamped to plus or minus 1e9 so the
// cast to int cannot overflow. For example, -2.5 gives -3 and 1e12 gives 1000000000.
int Int(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9));
}

// Width and height may come back negative or reach past the bitmap; callers clip with ClippedTo or
// bound their loops.
PixelRect RectArg(Vm& vm, const Value& r) {
  return {Int(Num(vm, r, "x")), Int(Num(vm, r, "y")), Int(Num(vm, r, "width")), Int(Num(vm, r, "height"))};
}

// ToInt32 followed by an unsigned cast keeps the bit pattern. A script's -16777216 and 0xFF000000
// both give 0xFF000000.
std::uint32_t Color(Vm& vm, const Value& v) { return static_cast<std::uint32_t>(vm.ToInt32(v)); }

// Returning the colour as a double keeps colours with a high alpha byte positive, so 0xFF0000FF
// reads as 4278190335 rather than a negative int.
Value Unsigned(std::uint32_t v) { return Value::Number(static_cast<double>(v)); }

// A new BitmapData object, counted against the movie's pixel budget;
// null (with a warning) beyond the limits.
BitmapDataObject* Make(Vm& vm, Object* proto, int width, int height, bool transparent, std::uint32_t fill) {
  const auto& account = vm.PixelAccountOf();
  // Negative sides count as 0 before the size_t multiply, so a bad size never turns into a huge
  // count.
  const std::size_t n = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  std::shared_ptr<PixelBuffer> pixels;
  // When a side is out of range, pixels stays null. The object is still made, and it behaves like
  // a disposed bitmap.
  if (width <= 0 || height <= 0 || width > kMaxBitmapDataSide || height > kMaxBitmapDataSide) {
    vm.Warn("a script made a BitmapData of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; bitmaps are 1 to " + std::to_string(kMaxBitmapDataSide) + " pixels a side");
  } else if (account->used + n > kMaxBitmapDataPixelsPerMovie) {
    vm.Warn("the scripts' bitmaps hold more than " + std::to_string(kMaxBitmapDataPixelsPerMovie) +
            " pixels; a new one is left empty");
  } else {
    vm.ChargeElements(n);
    pixels = std::make_shared<PixelBuffer>(width, height, transparent, fill);
    account->used += n;
  }
  // A null proto, as LoadBitmap passes, falls back to the registered BitmapData prototype. The
  // shared account goes with the object so that Dispose can return its count.
  return vm.heap().Make<BitmapDataObject>(proto ? proto : vm.BuiltinPrototype("BitmapData"), std::move(pixels),
                                          account);
}

Value Construct(Vm& vm, Object* proto, const Args& args) {
  // transparent defaults to true when fewer than three arguments are given. The fill defaults to
  // opaque white, 0xFFFFFFFF. Width and height default to 0, which Make rejects with a warning.
  const bool transparent = args.size() < 3 || vm.ToBoolean(args[2]);
  const std::uint32_t fill = args.size() < 4 ? 0xFFFFFFFFu : Color(vm, args[3]);
  return Value::Obj(Make(vm, proto, Int(NumberArg(vm, args, 0, 0)), Int(NumberArg(vm, args, 1, 0)), transparent, fill));
}

// Calling BitmapData as a plain function makes no bitmap and returns undefined.
Value Call(Vm&, const Value&, const Args&) { return Value(); }

// Returns -1 for a disposed bitmap or a non-bitmap this; the same holds for height.
Value Width(Vm&, const Value& self, const Args&) {
  PixelBuffer* p = ThisPixels(self);
  return Value::Number(p ? p->width() : -1);
}
Value Height(Vm&, const Value& self, const Args&) {
  PixelBuffer* p = ThisPixels(self);
  return Value::Number(p ? p->height() : -1);
}
Value Transparent(Vm&, const Value& self, const Args&) {
  PixelBuffer* p = ThisPixels(self);
  // Without pixels, this returns the number -1 rather than a boolean.
  return p ? Value::Boolean(p->transparent()) : Value::Number(-1);
}
Value Rectangle(Vm& vm, const Value& self, const Args&) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value::Number(-1);
  // flash.geom.Rectangle is looked up on the globals on every read, so a script that replaces that
  // class changes what rectangle returns.
  const Value cls = vm.GetMember(vm.GetMember(vm.GetMember(Value::Obj(vm.Global()), "flash"), "geom"), "Rectangle");
  const std::vector<Value> box{Value::Number(0), Value::Number(0), Value::Number(p->width()), Value::Number(p->height())};
  return vm.Construct(cls, Args(box));
}

Value GetPixel(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value::Number(0);
  // The alpha byte is masked off, so getPixel returns only 0xRRGGBB. Coordinates default to 0.
  return Value::Number(p->Get(Int(NumberArg(vm, args, 0, 0)), Int(NumberArg(vm, args, 1, 0))) & 0xFFFFFF);
}
Value GetPixel32(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value::Number(0);
  return Unsigned(p->Get(Int(NumberArg(vm, args, 0, 0)), Int(NumberArg(vm, args, 1, 0))));
}
Value SetPixel(Vm& vm, const Value& self, const Args& args) {
  if (PixelBuffer* p = ThisPixels(self)) {
    // A missing coordinate is NaN, which Int maps to 0.
    const int x = Int(NumberArg(vm, args, 0, kNaN)), y = Int(NumberArg(vm, args, 1, kNaN));
    // The existing alpha is kept and only RGB is replaced. For example, 0x40123456 set with
    // 0xFFAABBCC becomes 0x40AABBCC.
    p->Set(x, y, (p->Get(x, y) & 0xFF000000u) | (Color(vm, args[2]) & 0xFFFFFF));
  }
  return Value();
}
Value SetPixel32(Vm& vm, const Value& self, const Args& args) {
  if (PixelBuffer* p = ThisPixels(self))
    p->Set(Int(NumberArg(vm, args, 0, kNaN)), Int(NumberArg(vm, args, 1, kNaN)), Color(vm, args[2]));
  return Value();
}
Value FillRect(Vm& vm, const Value& self, const Args& args) {
  if (PixelBuffer* p = ThisPixels(self)) {
    // The rectangle is clipped to the bitmap first, so the charge and the fill cover only pixels
    // that exist.
    const PixelRect r = RectArg(vm, args[0]).ClippedTo(p->width(), p->height());
    vm.ChargeElements(static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(std::max(r.height, 0)));
    p->Fill(r, Color(vm, args[1]));
  }
  return Value();
}

Value Clone(Vm& vm, const Value& self, const Args&) {
  PixelBuffer* p = ThisPixels(self);
  Object* o = self.AsObject();
  if (!p) return Value();
  // The copy takes the original's prototype. Its 0 fill is overwritten below, but only if the
  // budget allowed the copy any pixels.
  BitmapDataObject* copy = Make(vm, o->Proto(), p->width(), p->height(), p->transparent(), 0);
  // Both buffers have the same size, so the whole vector is assigned at once.
  if (copy->Pixels()) copy->Pixels()->MutablePixels() = p->Pixels();
  return Value::Obj(copy);
}

Value Dispose(Vm&, const Value& self, const Args&) {
  if (BitmapDataObject* b = AsBitmapData(self)) b->Dispose();
  return Value();
}

// Shifts right and keeps the low 8 bits: Channel(0x11223344, 16) is 0x22.
std::uint8_t Channel(std::uint32_t argb, int shift) { return static_cast<std::uint8_t>(argb >> shift); }

// Source over destination, not premultiplied.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
  // The result alpha is sa + da(1 - sa). Each colour is the alpha-weighted sum divided by that
  // alpha, so the output stays straight, not premultiplied. For example, 0x80FF0000 over
  // 0xFF0000FF gives 0xFF80007F.
  const double sa = Channel(src, 24) / 255.0, da = Channel(dst, 24) / 255.0;
  const double a = sa + da * (1 - sa);
  // When both pixels are fully transparent, the result is 0, which also avoids dividing by zero.
  if (a <= 0) return 0;
  std::uint32_t out = static_cast<std::uint32_t>(std::lround(a * 255)) << 24;
  for (int shift : {16, 8, 0}) {
    const double c = (Channel(src, shift) * sa + Channel(dst, shift) * da * (1 - sa)) / a;
    out |= static_cast<std::uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
  }
  return out;
}

// copyPixels(source, sourceRect, destPoint[, alphaBitmap, alphaPoint, mergeAlpha])
Value CopyPixels(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* dest = ThisPixels(self);
  PixelBuffer* source = ThisPixels(args[0]);
  if (!dest || !source) return Value();
  // r is kept unclipped because each pixel lands at destPoint plus its offset from r's origin. If
  // r.x is -5 and is clipped to 0, source column 0 lands at dx + 5.
  PixelRect r = RectArg(vm, args[1]);
  const int dx = Int(Num(vm, args[2], "x")), dy = Int(Num(vm, args[2], "y"));
  // The alpha bitmap is optional; any non-bitmap value gives null and skips alpha masking.
  PixelBuffer* alpha = ThisPixels(args[3]);
  const int ax = args[4].IsObject() ? Int(Num(vm, args[4], "x")) : 0;
  const int ay = args[4].IsObject() ? Int(Num(vm, args[4], "y")) : 0;
  const bool merge = vm.ToBoolean(args[5]);
  const PixelRect src = r.ClippedTo(source->width(), source->height());
  // Only the clipped source area is charged.
  vm.ChargeElements(static_cast<std::uint64_t>(std::max(src.width, 0)) * static_cast<std::uint64_t>(std::max(src.height, 0)));
  // Copy through a snapshot so that a bitmap can copy onto itself.
  const std::vector<std::uint32_t> from = source->Pixels();
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const int sx = src.x + x, sy = src.y + y;
      const int tx = dx + (sx - r.x), ty = dy + (sy - r.y);
      // Targets outside the destination are skipped one by one, so the destination needs no
      // clipping of its own.
      if (!dest->Inside(tx, ty)) continue;
      std::uint32_t pixel = from[static_cast<std::size_t>(sy) * static_cast<std::size_t>(source->width()) +
                                 static_cast<std::size_t>(sx)];
      // A pixel from an opaque source is treated as fully opaque, whatever its stored alpha byte.
      if (!source->transparent()) pixel |= 0xFF000000u;
      if (alpha) {
        // The alpha bitmap is read at alphaPoint plus the same offset. Its alpha scales the
        // pixel's alpha, so 0xFF alpha under a mask alpha of 128 becomes 128.
        const std::uint32_t a = alpha->Get(ax + (sx - r.x), ay + (sy - r.y)) >> 24;
        pixel = (pixel & 0xFFFFFF) | (((pixel >> 24) * a / 255) << 24);
      }
      // With mergeAlpha, the pixel is blended over what is already there; otherwise it replaces
      // it.
      dest->Set(tx, ty, merge ? Over(pixel, dest->Get(tx, ty)) : pixel);
    }
  }
  return Value();
}

// colorTransform(rect, colorTransform)
Value ColorTransform(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value();
  const PixelRect r = RectArg(vm, args[0]).ClippedTo(p->width(), p->height());
  // The order makes f[i] the multiplier and f[i + 4] the offset of the same channel, matching the
  // 24, 16, 8, 0 shift order of the loop below.
  const char* names[8] = {"alphaMultiplier", "redMultiplier", "greenMultiplier", "blueMultiplier",
                          "alphaOffset",     "redOffset",     "greenOffset",     "blueOffset"};
  double f[8];
  for (int i = 0; i < 8; ++i) {
    f[i] = Num(vm, args[1], names[i]);
    // Non-finite values, such as NaN from a missing member, fall back to an identity transform:
    // multiplier 1, offset 0.
    if (!std::isfinite(f[i])) f[i] = i < 4 ? 1 : 0;
  }
  vm.ChargeElements(static_cast<std::uint64_t>(std::max(r.width, 0)) * static_cast<std::uint64_t>(std::max(r.height, 0)));
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const std::uint32_t c = p->Get(x, y);
      std::uint32_t out = 0;
      int i = 0;
      for (int shift : {24, 16, 8, 0}) {
        // For example, red 200 with multiplier 0.5 and offset 10 gives 110. Each result is rounded
        // and clamped to 0..255.
        const double v = Channel(c, shift) * f[i] + f[i + 4];
        out |= static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
        ++i;
      }
      p->Set(x, y, out);
    }
  }
  return Value();
}

// The noise generator of noise() and perlinNoise(): the same seed gives
// the same pixels on every run.
class Random {
 public:
  // The seed is multiplied by an odd constant and offset, so nearby seeds start far apart. A zero
  // state would keep xorshift at zero forever, so it is replaced with 1.
  explicit Random(std::int32_t seed) : state_(static_cast<std::uint32_t>(seed) * 2654435761u + 12345u) {
    if (state_ == 0) state_ = 1;
  }
  std::uint32_t Next() {
    // Xorshift with shifts 13, 17 and 5: a nonzero state never becomes zero, and each output
    // depends only on the seed and the number of draws.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_;
};

// noise(randomSeed, low = 0, high = 255, channelOptions = 7, grayScale = false)
Value Noise(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value();
  Random random(vm.ToInt32(args[0]));
  // low is clamped to 0..255 and high to low..255, so high - low + 1 is at least 1 and the modulo
  // in draw never divides by zero.
  const int low = std::clamp(Int(NumberArg(vm, args, 1, 0)), 0, 255);
  const int high = std::clamp(Int(NumberArg(vm, args, 2, 255)), low, 255);
  // Channel bits: 1 is red, 2 green, 4 blue and 8 alpha. Channels that are not selected stay 0.
  const int channels = args.size() > 3 ? vm.ToInt32(args[3]) : 7;
  const bool gray = vm.ToBoolean(args[4]);
  vm.ChargeElements(p->Pixels().size());
  // Returns a value in [low, high]. For example, low 10 and high 20 gives 10 + Next() % 11.
  auto draw = [&]() { return static_cast<std::uint32_t>(low + static_cast<int>(random.Next() % static_cast<std::uint32_t>(high - low + 1))); };
  for (std::uint32_t& pixel : p->MutablePixels()) {
    std::uint32_t out = 0;
    if (gray) {
      // Gray mode takes one draw and copies it into all three colour channels, ignoring the colour
      // bits.
      const std::uint32_t v = draw();
      out = (v << 16) | (v << 8) | v;
    } else {
      if (channels & 1) out |= draw() << 16;
      if (channels & 2) out |= draw() << 8;
      if (channels & 4) out |= draw();
    }
    // The alpha draw is taken whenever bit 8 is set, even on an opaque bitmap that discards it. So
    // the options alone, not transparency, decide how the sequence is consumed.
    const std::uint32_t a = (channels & 8) ? draw() : 255;
    pixel = out | ((p->transparent() ? a : 255) << 24);
  }
  return Value();
}

// Gradient noise on a lattice of random gradients (Perlin's improved
// noise), one permutation per seed.
class Perlin {
 public:
  // Starts from the identity permutation and shuffles it from the top down with the seeded
  // generator, so equal seeds give equal tables.
  explicit Perlin(std::int32_t seed) {
    Random random(seed);
    for (int i = 0; i < 256; ++i) perm_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int i = 255; i > 0; --i)
      std::swap(perm_[static_cast<std::size_t>(i)], perm_[random.Next() % static_cast<std::uint32_t>(i + 1)]);
  }
  // In [-1, 1].
  double At(double x, double y, double z) const {
    // Each coordinate splits into a lattice cell, wrapped to 0..255, and a fractional part in [0,
    // 1). The lambda p masks every index with 255, so sums such as a + 1, which can reach 511,
    // stay inside the table.
    const int xi = static_cast<int>(std::floor(x)) & 255, yi = static_cast<int>(std::floor(y)) & 255,
              zi = static_cast<int>(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    auto p = [&](int i) { return perm_[static_cast<std::size_t>(i & 255)]; };
    // These chained lookups hash the eight corners of the unit cube around the point.
    const int a = p(xi) + yi, aa = p(a) + zi, ab = p(a + 1) + zi;
    const int b = p(xi + 1) + yi, ba = p(b) + zi, bb = p(b + 1) + zi;
    return Lerp(w,
                Lerp(v, Lerp(u, Grad(p(aa), x, y, z), Grad(p(ba), x - 1, y, z)),
                     Lerp(u, Grad(p(ab), x, y - 1, z), Grad(p(bb), x - 1, y - 1, z))),
                Lerp(v, Lerp(u, Grad(p(aa + 1), x, y, z - 1), Grad(p(ba + 1), x - 1, y, z - 1)),
                     Lerp(u, Grad(p(ab + 1), x, y - 1, z - 1), Grad(p(bb + 1), x - 1, y - 1, z - 1))));
  }

 private:
  // 6t^5 - 15t^4 + 10t^3 maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends.
  static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double Lerp(double t, double a, double b) { return a + t * (b - a); }
  static double Grad(int hash, double x, double y, double z) {
    // The low four bits pick the gradient, and the return value is its dot product with the
    // offset. Hash 0 gives x + y; hash 3 gives -x - y.
    const int h = hash & 15;
    const double u = h < 8 ? x : y, v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
  }
  std::array<std::uint8_t, 256> perm_{};
};

// perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
//             channelOptions = 7, grayScale = false, offsets = null)
Value PerlinNoise(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value();
  // Base sizes use their absolute value and are at least 1, so the divisions below never divide by
  // zero.
  const double baseX = std::max(1.0, std::fabs(NumberArg(vm, args, 0, 1)));
  const double baseY = std::max(1.0, std::fabs(NumberArg(vm, args, 1, 1)));
  const int octaves = std::clamp(Int(NumberArg(vm, args, 2, 1)), 1, 16);
  const Perlin noise(vm.ToInt32(args[3]));
  const bool fractal = vm.ToBoolean(args[5]);
  const int channels = args.size() > 6 ? vm.ToInt32(args[6]) : 7;
  const bool gray = vm.ToBoolean(args[7]);
  // Each octave's offset defaults to (0, 0). Array entries beyond the octave count are ignored.
  std::vector<std::pair<double, double>> offsets(static_cast<std::size_t>(octaves), {0, 0});
  if (Object* list = args[8].AsObject(); list && list->Class() == ObjectClass::kArray) {
    auto* array = static_cast<ArrayObject*>(list);
    for (std::uint32_t i = 0; i < array->Length() && i < offsets.size(); ++i)
      offsets[i] = {Num(vm, array->At(i), "x"), Num(vm, array->At(i), "y")};
  }
  // The charge is four samples, one per channel, for each octave of each pixel.
  vm.ChargeElements(p->Pixels().size() * static_cast<std::uint64_t>(octaves) * 4);
  auto sample = [&](double x, double y, double channel) {
    double sum = 0, amplitude = 1, total = 0, frequency = 1;
    for (int o = 0; o < octaves; ++o) {
      // Octave o has amplitude 0.5^o and frequency 2^o. The channel index times 17 is the z
      // coordinate, so each channel reads a different slice of the noise.
      const double n = noise.At((x + offsets[static_cast<std::size_t>(o)].first) * frequency / baseX,
                                (y + offsets[static_cast<std::size_t>(o)].second) * frequency / baseY, channel * 17.0);
      sum += (fractal ? n : std::fabs(n)) * amplitude;
      total += amplitude;
      amplitude *= 0.5;
      frequency *= 2;
    }
    // Fractal noise maps [-1, 1] onto [0, 1]; turbulence has already taken absolute values. For
    // example, two fractal octaves of 0.2 and -0.4 sum to 0 over a total of 1.5, giving 0.5, which
    // becomes 128.
    const double v = fractal ? (sum / total + 1) / 2 : sum / total;
    return static_cast<std::uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L));
  };
  std::vector<std::uint32_t>& pixels = p->MutablePixels();
  for (int y = 0; y < p->height(); ++y) {
    for (int x = 0; x < p->width(); ++x) {
      std::uint32_t out = 0;
      if (gray) {
        const std::uint32_t v = sample(x, y, 0);
        out = (v << 16) | (v << 8) | v;
      } else {
        if (channels & 1) out |= sample(x, y, 0) << 16;
        if (channels & 2) out |= sample(x, y, 1) << 8;
        if (channels & 4) out |= sample(x, y, 2);
      }
      // Alpha is sampled only when bit 8 is set and the bitmap is transparent; otherwise it is
      // 255.
      const std::uint32_t a = (channels & 8) && p->transparent() ? sample(x, y, 3) : 255;
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width()) + static_cast<std::size_t>(x)] =
          out | (a << 24);
    }
  }
  return Value();
}

// threshold(source, sourceRect, destPoint, operation, threshold, color = 0,
//           mask = 0xFFFFFFFF, copySource = false): the number of pixels set.
Value Threshold(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* dest = ThisPixels(self);
  PixelBuffer* source = ThisPixels(args[0]);
  if (!dest || !source) return Value::Number(0);
  const PixelRect r = RectArg(vm, args[1]);
  const int dx = Int(Num(vm, args[2], "x")), dy = Int(Num(vm, args[2], "y"));
  const std::string op = vm.ToStdString(args[3]);
  // mask defaults to every bit. The threshold is masked by the same mask, so both sides of each
  // comparison are masked values.
  const std::uint32_t mask = args.size() > 6 ? Color(vm, args[6]) : 0xFFFFFFFFu;
  const std::uint32_t limit = Color(vm, args[4]) & mask;
  const std::uint32_t color = Color(vm, args[5]);
  const bool copySource = vm.ToBoolean(args[7]);
  const PixelRect src = r.ClippedTo(source->width(), source->height());
  vm.ChargeElements(static_cast<std::uint64_t>(std::max(src.width, 0)) * static_cast<std::uint64_t>(std::max(src.height, 0)));
  // Reads come from a snapshot, so thresholding a bitmap onto itself never sees pixels already
  // written.
  const std::vector<std::uint32_t> from = source->Pixels();
  int count = 0;
  for (int y = src.y; y < src.y + src.height; ++y) {
    for (int x = src.x; x < src.x + src.width; ++x) {
      const std::uint32_t pixel = from[static_cast<std::size_t>(y) * static_cast<std::size_t>(source->width()) +
                                       static_cast<std::size_t>(x)];
      const std::uint32_t v = pixel & mask;
      bool hit = false;
      // An unknown operation string matches nothing. With copySource, every pixel in the area is
      // then copied unchanged.
      if (op == "<") hit = v < limit;
      else if (op == "<=") hit = v <= limit;
      else if (op == ">") hit = v > limit;
      else if (op == ">=") hit = v >= limit;
      else if (op == "==") hit = v == limit;
      else if (op == "!=") hit = v != limit;
      // The target is destPoint plus the offset from the unclipped rect's origin: dx 10, r.x 2 and
      // x 5 give tx 13. The count rises for every hit, wherever its target falls.
      const int tx = dx + x - r.x, ty = dy + y - r.y;
      if (hit) {
        dest->Set(tx, ty, color);
        ++count;
      } else if (copySource) {
        dest->Set(tx, ty, pixel);
      }
    }
  }
  return Value::Number(count);
}

// floodFill(x, y, color): the 4-connected region of the pixel's colour.
Value FloodFill(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value();
  const int x0 = Int(NumberArg(vm, args, 0, kNaN)), y0 = Int(NumberArg(vm, args, 1, kNaN));
  // A start point outside the bitmap fills nothing.
  if (!p->Inside(x0, y0)) return Value();
  std::uint32_t color = Color(vm, args[2]);
  // On an opaque bitmap, the fill colour is forced to full alpha.
  if (!p->transparent()) color |= 0xFF000000u;
  const std::uint32_t target = p->Get(x0, y0);
  // When the fill colour equals the start colour, the call returns at once. Otherwise recoloured
  // pixels would still match the target and be queued forever.
  if (target == color) return Value();
  vm.ChargeElements(p->Pixels().size());
  std::vector<std::uint32_t>& pixels = p->MutablePixels();
  const auto w = static_cast<std::size_t>(p->width());
  std::deque<std::pair<int, int>> queue{{x0, y0}};
  // Each pixel is recoloured when it is queued, so it no longer matches the target and is queued
  // at most once.
  pixels[static_cast<std::size_t>(y0) * w + static_cast<std::size_t>(x0)] = color;
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
      if (!p->Inside(nx, ny)) continue;
      std::uint32_t& pixel = pixels[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)];
      // Only exact 32-bit matches with the start pixel, alpha included, join the region.
      if (pixel != target) continue;
      pixel = color;
      queue.emplace_back(nx, ny);
    }
  }
  return Value();
}

// scroll(dx, dy): the pixels move; what is uncovered keeps its old pixels.
Value Scroll(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p) return Value();
  const int dx = Int(NumberArg(vm, args, 0, 0)), dy = Int(NumberArg(vm, args, 1, 0));
  vm.ChargeElements(p->Pixels().size());
  // Reads come from a snapshot, so overlapping moves use the old pixels.
  const std::vector<std::uint32_t> from = p->Pixels();
  std::vector<std::uint32_t>& to = p->MutablePixels();
  const int w = p->width(), h = p->height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each target reads from (x - dx, y - dy). With dx 3, x 5 takes the old x 2, and columns 0
      // to 2 keep their old pixels.
      const int sx = x - dx, sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h)
        to[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
            from[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
    }
  return Value();
}

// draw(source, matrix, colorTransform, blendMode, clipRect, smoothing)
Value Draw(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  if (!p || !args[0].IsObject()) return Value();
  DrawRequest request;
  request.source = args[0].object();
  // The matrix and colour members are set only when an object is given; otherwise DrawRequest's
  // defaults stand.
  if (args[1].IsObject()) {
    const char* names[6] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i) request.matrix[i] = Num(vm, args[1], names[i]);
  }
  if (args[2].IsObject()) {
    // Here the channel order is red, green, blue, alpha, unlike the alpha-first order in
    // ColorTransform.
    const char* mult[4] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier"};
    const char* add[4] = {"redOffset", "greenOffset", "blueOffset", "alphaOffset"};
    for (int i = 0; i < 4; ++i) {
      request.colorMultiply[i] = Num(vm, args[2], mult[i]);
      request.colorAdd[i] = Num(vm, args[2], add[i]);
    }
  }
  if (args[4].IsObject()) {
    request.clipped = true;
    // The clip rectangle is passed unclipped; the host receives it as given.
    request.clip = RectArg(vm, args[4]);
  }
  request.smoothing = vm.ToBoolean(args[5]);
  vm.ChargeElements(p->Pixels().size());
  // A warning follows when there is no host or the host reports failure. Touch runs in every case.
  if (!vm.Host() || !vm.Host()->DrawInto(vm, *p, request)) vm.Warn("BitmapData.draw could not draw its source");
  p->Touch();
  return Value();
}

// applyFilter(source, sourceRect, destPoint, filter)
Value ApplyFilter(Vm& vm, const Value& self, const Args& args) {
  PixelBuffer* p = ThisPixels(self);
  PixelBuffer* source = ThisPixels(args[0]);
  // Returns -1 when either bitmap or the filter is missing, or when the host fails, and 0 when it
  // succeeds.
  if (!p || !source || !args[3].IsObject()) return Value::Number(-1);
  const PixelRect r = RectArg(vm, args[1]);
  // The charge is four per destination pixel, whatever the source rectangle.
  vm.ChargeElements(p->Pixels().size() * 4);
  const bool done = vm.Host() && vm.Host()->ApplyFilter(vm, *p, *source, r, Int(Num(vm, args[2], "x")),
                                                         Int(Num(vm, args[2], "y")), args[3].object());
  if (!done) vm.Warn("BitmapData.applyFilter could not apply the filter");
  p->Touch();
  return Value::Number(done ? 0 : -1);
}

// BitmapData.loadBitmap(linkageId)
Value LoadBitmap(Vm& vm, const Value&, const Args& args) {
  // The host resolves the linkage id. Without a host or a matching bitmap, the call returns
  // undefined.
  std::shared_ptr<PixelBuffer> pixels =
      vm.Host() ? vm.Host()->LibraryBitmap(vm, vm.ToStdString(args[0])) : nullptr;
  if (!pixels) return Value();
  // The new bitmap goes through Make, so it counts against the budget. The library pixels are
  // copied in, and script edits then change only the copy.
  BitmapDataObject* b = Make(vm, nullptr, pixels->width(), pixels->height(), pixels->transparent(), 0);
  if (b->Pixels()) b->Pixels()->MutablePixels() = pixels->Pixels();
  return Value::Obj(b);
}

}  // namespace

// Builds flash.display.BitmapData. Instance methods go on the prototype and loadBitmap on the
// class object. The prototype is registered under the name Make looks up when no prototype is
// given.
void InstallBitmapBuiltins(Vm& vm) {
  Object* display = Package(vm, Package(vm, vm.Global(), "flash"), "display");
  Object* proto = vm.NewObject();
  FunctionObject* cls = vm.DefineClass(display, "BitmapData", Call, Construct, proto);
  vm.RegisterPrototype("BitmapData", proto);
  // The accessors have no setter, so scripts can read width, height, transparent and rectangle but
  // not assign them.
  vm.DefineAccessor(proto, "width", Width, nullptr);
  vm.DefineAccessor(proto, "height", Height, nullptr);
  vm.DefineAccessor(proto, "transparent", Transparent, nullptr);
  vm.DefineAccessor(proto, "rectangle", Rectangle, nullptr);
  vm.DefineNative(proto, "getPixel", GetPixel);
  vm.DefineNative(proto, "getPixel32", GetPixel32);
  vm.DefineNative(proto, "setPixel", SetPixel);
  vm.DefineNative(proto, "setPixel32", SetPixel32);
  vm.DefineNative(proto, "fillRect", FillRect);
  vm.DefineNative(proto, "copyPixels", CopyPixels);
  vm.DefineNative(proto, "clone", Clone);
  vm.DefineNative(proto, "dispose", Dispose);
  vm.DefineNative(proto, "colorTransform", ColorTransform);
  vm.DefineNative(proto, "noise", Noise);
  vm.DefineNative(proto, "perlinNoise", PerlinNoise);
  vm.DefineNative(proto, "threshold", Threshold);
  vm.DefineNative(proto, "floodFill", FloodFill);
  vm.DefineNative(proto, "scroll", Scroll);
  vm.DefineNative(proto, "draw", Draw);
  vm.DefineNative(proto, "applyFilter", ApplyFilter);
  vm.DefineNative(cls, "loadBitmap", LoadBitmap);
}

}  // namespace engine::avm1
