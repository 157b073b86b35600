/*
 * Moves a clip's filter list between script objects of the flash.filters classes and the engine's
 * Filter variants. FiltersFromScript walks a script array and hands each entry to FromObject.
 * FromObject reads each property through small readers that substitute defaults and clamp ranges,
 * so the engine never receives non-finite values from Num, Blur or Color. FiltersToScript goes the
 * other way: it constructs each class afresh from _global.flash.filters and sets its properties,
 * turning angles from radians back to degrees and splitting packed colours into colour and alpha.
 */
#include "engine/avm1/display_filters.h"

#include <cmath>
#include <optional>

#include "engine/avm1/builtins.h"
#include "engine/avm1/vm.h"

namespace engine::avm1 {

namespace {

// Degrees per radian. Scripts give angles in degrees and the engine keeps radians, so 45 becomes
// about 0.785.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Undefined and non-finite values both give the fallback. For example, angle "abc" reads as 45.
double Num(Vm& vm, const Value& o, const char* name, double fallback) {
  const Value v = vm.GetMember(o, name);
  const double n = v.IsUndefined() ? fallback : vm.ToNumber(v);
  return std::isfinite(n) ? n : fallback;
}

bool Flag(Vm& vm, const Value& o, const char* name) { return vm.ToBoolean(vm.GetMember(o, name)); }

Rgba Color(Vm& vm, const Value& o, const char* color, const char* alpha) {
  // Takes the low 24 bits as red, green and blue: 0xFF8000 gives 255, 128, 0. Alpha 0.5 rounds to
  // 128 of 255.
  const auto c = static_cast<std::uint32_t>(vm.ToInt32(vm.GetMember(o, color)));
  const double a = std::clamp(Num(vm, o, alpha, 1), 0.0, 1.0);
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
          static_cast<std::uint8_t>(std::lround(a * 255))};
}

double Blur(Vm& vm, const Value& o, const char* name) { return std::clamp(Num(vm, o, name, 4), 0.0, kMaxBlurStagePixels); }
// Quality is clamped to 0..kMaxFilterPasses, and fractions are truncated, so 1.9 gives one pass.
int Passes(Vm& vm, const Value& o) { return static_cast<int>(std::clamp(Num(vm, o, "quality", 1), 0.0, double(kMaxFilterPasses))); }

BevelPlacement Placement(Vm& vm, const Value& o) {
  const std::string type = vm.ToStdString(vm.GetMember(o, "type"));
  // Any type other than "outer" or "full", including a missing one, means an inner bevel.
  return type == "outer" ? BevelPlacement::kOuter : type == "full" ? BevelPlacement::kFull : BevelPlacement::kInner;
}

ArrayObject* List(Vm& vm, const Value& o, const char* name) {
  Object* a = vm.GetMember(o, name).AsObject();
  // Anything that is not a script array reads as null, and callers then skip the list.
  return a && a->Class() == ObjectClass::kArray ? static_cast<ArrayObject*>(a) : nullptr;
}

GradientFilterData Gradient(Vm& vm, const Value& o) {
  GradientFilterData g;
  ArrayObject* colors = List(vm, o, "colors");
  ArrayObject* alphas = List(vm, o, "alphas");
  ArrayObject* ratios = List(vm, o, "ratios");
  if (colors && alphas && ratios) {
    // Stops come only from the index range all three arrays share, up to kMaxGradientFilterColors.
    // For example, three colours with two alphas give two stops.
    const std::uint32_t n = std::min({colors->Length(), alphas->Length(), ratios->Length(),
                                      static_cast<std::uint32_t>(kMaxGradientFilterColors)});
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto c = static_cast<std::uint32_t>(vm.ToInt32(colors->At(i)));
      const double a = std::clamp(vm.ToNumber(alphas->At(i)), 0.0, 1.0);
      const double r = std::clamp(vm.ToNumber(ratios->At(i)), 0.0, 255.0);
      // A NaN alpha or ratio passes through std::clamp unchanged, so it is caught here and becomes
      // 0. Ratios are truncated, so 127.6 becomes 127.
      g.stops.push_back({{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                          static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(std::isfinite(a) ? std::lround(a * 255) : 0)},
                         static_cast<std::uint8_t>(std::isfinite(r) ? r : 0)});
    }
  }
  g.blurX = Blur(vm, o, "blurX");
  g.blurY = Blur(vm, o, "blurY");
  g.angle = Num(vm, o, "angle", 45) / kDegrees;
  g.distance = Num(vm, o, "distance", 4);
  g.strength = Num(vm, o, "strength", 1);
  g.placement = Placement(vm, o);
  g.knockout = Flag(vm, o, "knockout");
  g.passes = Passes(vm, o);
  return g;
}

std::optional<Filter> FromObject(Vm& vm, const Value& o) {
  // A null name means the value is not an object of a filter class, so it adds nothing to the
  // list.
  const char* name = FilterClassName(vm, o.AsObject());
  if (!name) return std::nullopt;
  const std::string kind = name;
  if (kind == "BlurFilter") return BlurFilter{Blur(vm, o, "blurX"), Blur(vm, o, "blurY"), Passes(vm, o)};
  if (kind == "DropShadowFilter") {
    DropShadowFilter f;
    f.color = Color(vm, o, "color", "alpha");
    f.blurX = Blur(vm, o, "blurX");
    f.blurY = Blur(vm, o, "blurY");
    f.angle = Num(vm, o, "angle", 45) / kDegrees;
    f.distance = Num(vm, o, "distance", 4);
    f.strength = Num(vm, o, "strength", 1);
    f.inner = Flag(vm, o, "inner");
    f.knockout = Flag(vm, o, "knockout");
    // The engine flag is the reverse of hideObject: a hidden object means its source is not
    // composited.
    f.compositeSource = !Flag(vm, o, "hideObject");
    f.passes = Passes(vm, o);
    return f;
  }
  if (kind == "GlowFilter") {
    GlowFilter f;
    f.color = Color(vm, o, "color", "alpha");
    f.blurX = Blur(vm, o, "blurX");
    f.blurY = Blur(vm, o, "blurY");
    // Glow has its own strength default and no angle or distance.
    f.strength = Num(vm, o, "strength", 2);
    f.inner = Flag(vm, o, "inner");
    f.knockout = Flag(vm, o, "knockout");
    f.passes = Passes(vm, o);
    return f;
  }
  if (kind == "BevelFilter") {
    BevelFilter f;
    f.highlightColor = Color(vm, o, "highlightColor", "highlightAlpha");
    f.shadowColor = Color(vm, o, "shadowColor", "shadowAlpha");
    f.blurX = Blur(vm, o, "blurX");
    f.blurY = Blur(vm, o, "blurY");
    f.angle = Num(vm, o, "angle", 45) / kDegrees;
    f.distance = Num(vm, o, "distance", 4);
    f.strength = Num(vm, o, "strength", 1);
    f.placement = Placement(vm, o);
    f.knockout = Flag(vm, o, "knockout");
    f.passes = Passes(vm, o);
    return f;
  }
  if (kind == "ColorMatrixFilter") {
    ColorMatrixFilter f;
    // Only the first 20 entries are read, and non-finite ones become 0. Entries past the array's
    // end leave the matrix as it was built.
    if (ArrayObject* m = List(vm, o, "matrix"))
      for (std::uint32_t i = 0; i < 20 && i < m->Length(); ++i) {
        const double v = vm.ToNumber(m->At(i));
        f.matrix[i] = static_cast<float>(std::isfinite(v) ? v : 0);
      }
    return f;
  }
  if (kind == "ConvolutionFilter") {
    ConvolutionFilter f;
    // Columns and rows are each clamped to 0..64, and fractions are truncated.
    f.columns = static_cast<int>(std::clamp(Num(vm, o, "matrixX", 0), 0.0, 64.0));
    f.rows = static_cast<int>(std::clamp(Num(vm, o, "matrixY", 0), 0.0, 64.0));
    if (ArrayObject* m = List(vm, o, "matrix"))
      for (std::uint32_t i = 0; i < m->Length() && i < static_cast<std::uint32_t>(f.columns * f.rows); ++i)
        f.matrix.push_back(static_cast<float>(vm.ToNumber(m->At(i))));
    // Pads with zeros up to columns*rows. A 3x3 filter given five numbers keeps them and gets four
    // zeros.
    f.matrix.resize(static_cast<std::size_t>(f.columns * f.rows), 0.0f);
    f.divisor = Num(vm, o, "divisor", 1);
    f.bias = Num(vm, o, "bias", 0);
    f.preserveAlpha = Flag(vm, o, "preserveAlpha");
    f.clamp = Flag(vm, o, "clamp");
    f.defaultColor = Color(vm, o, "color", "alpha");
    return f;
  }
  if (kind == "GradientGlowFilter") return GradientGlowFilter{Gradient(vm, o)};
  if (kind == "GradientBevelFilter") return GradientBevelFilter{Gradient(vm, o)};
  return std::nullopt;
}

Value Construct(Vm& vm, const char* cls, const std::vector<std::pair<const char*, Value>>& values) {
  // Looks the class up by name under _global.flash.filters each time. It is constructed with no
  // arguments, and every listed property is then set, replacing what the constructor put there.
  const Value filters = vm.GetMember(vm.GetMember(Value::Obj(vm.Global()), "flash"), "filters");
  const Value object = vm.Construct(vm.GetMember(filters, cls), Args());
  for (const auto& [name, value] : values) vm.SetMember(object, name, value);
  return object;
}

Value N(double v) { return Value::Number(v); }
Value B(bool v) { return Value::Boolean(v); }
// Packs the bytes back into 0xRRGGBB: 255, 128, 0 gives 16744448.
Value Rgb(const Rgba& c) { return N((c.r << 16) | (c.g << 8) | c.b); }
// Alpha returns to the 0..1 range, so 128 gives about 0.502.
Value Alpha(const Rgba& c) { return N(c.a / 255.0); }

Value PlacementName(Vm& vm, BevelPlacement p) {
  return Value::Str(vm.Atom(p == BevelPlacement::kOuter ? "outer" : p == BevelPlacement::kFull ? "full" : "inner"));
}

Value GradientObject(Vm& vm, const char* cls, const GradientFilterData& g) {
  ArrayObject* colors = vm.NewArray();
  ArrayObject* alphas = vm.NewArray();
  ArrayObject* ratios = vm.NewArray();
  for (const FilterGradientStop& stop : g.stops) {
    colors->Push(Rgb(stop.color));
    alphas->Push(Alpha(stop.color));
    ratios->Push(N(stop.ratio));
  }
  // Stop arrays are rebuilt in stop order, so colors, alphas and ratios line up index by index.
  // The angle goes back to degrees.
  return Construct(vm, cls,
                   {{"colors", Value::Obj(colors)}, {"alphas", Value::Obj(alphas)}, {"ratios", Value::Obj(ratios)},
                    {"blurX", N(g.blurX)}, {"blurY", N(g.blurY)}, {"angle", N(g.angle * kDegrees)},
                    {"distance", N(g.distance)}, {"strength", N(g.strength)}, {"quality", N(g.passes)},
                    {"type", PlacementName(vm, g.placement)}, {"knockout", B(g.knockout)}});
}

}  // namespace

std::vector<Filter> FiltersFromScript(Vm& vm, const Value& array) {
  std::vector<Filter> out;
  Object* o = array.AsObject();
  // Anything other than a script array yields an empty list.
  if (!o || o->Class() != ObjectClass::kArray) return out;
  auto* list = static_cast<ArrayObject*>(o);
  // Entries that are not filters are skipped and take no slot. Reading stops once
  // kMaxFiltersPerObject filters are collected.
  for (std::uint32_t i = 0; i < list->Length() && out.size() < kMaxFiltersPerObject; ++i)
    if (std::optional<Filter> f = FromObject(vm, list->At(i))) out.push_back(std::move(*f));
  return out;
}

Value FiltersToScript(Vm& vm, const std::vector<Filter>& filters) {
  // Every call builds new arrays and objects, so changing the result leaves the engine's filters
  // untouched until they are written back.
  ArrayObject* out = vm.NewArray();
  for (const Filter& filter : filters) {
    Value v;
    if (const auto* f = std::get_if<BlurFilter>(&filter)) {
      v = Construct(vm, "BlurFilter", {{"blurX", N(f->blurX)}, {"blurY", N(f->blurY)}, {"quality", N(f->passes)}});
    } else if (const auto* f = std::get_if<DropShadowFilter>(&filter)) {
      v = Construct(vm, "DropShadowFilter",
                    {{"distance", N(f->distance)}, {"angle", N(f->angle * kDegrees)}, {"color", Rgb(f->color)},
                     {"alpha", Alpha(f->color)}, {"blurX", N(f->blurX)}, {"blurY", N(f->blurY)},
                     {"strength", N(f->strength)}, {"quality", N(f->passes)}, {"inner", B(f->inner)},
                     {"knockout", B(f->knockout)}, {"hideObject", B(!f->compositeSource)}});
    } else if (const auto* f = std::get_if<GlowFilter>(&filter)) {
      v = Construct(vm, "GlowFilter",
                    {{"color", Rgb(f->color)}, {"alpha", Alpha(f->color)}, {"blurX", N(f->blurX)},
                     {"blurY", N(f->blurY)}, {"strength", N(f->strength)}, {"quality", N(f->passes)},
                     {"inner", B(f->inner)}, {"knockout", B(f->knockout)}});
    } else if (const auto* f = std::get_if<BevelFilter>(&filter)) {
      v = Construct(vm, "BevelFilter",
                    {{"distance", N(f->distance)}, {"angle", N(f->angle * kDegrees)},
                     {"highlightColor", Rgb(f->highlightColor)}, {"highlightAlpha", Alpha(f->highlightColor)},
                     {"shadowColor", Rgb(f->shadowColor)}, {"shadowAlpha", Alpha(f->shadowColor)},
                     {"blurX", N(f->blurX)}, {"blurY", N(f->blurY)}, {"strength", N(f->strength)},
                     {"quality", N(f->passes)}, {"type", PlacementName(vm, f->placement)}, {"knockout", B(f->knockout)}});
    } else if (const auto* f = std::get_if<ColorMatrixFilter>(&filter)) {
      ArrayObject* m = vm.NewArray();
      for (float x : f->matrix) m->Push(N(x));
      v = Construct(vm, "ColorMatrixFilter", {{"matrix", Value::Obj(m)}});
    } else if (const auto* f = std::get_if<ConvolutionFilter>(&filter)) {
      ArrayObject* m = vm.NewArray();
      for (float x : f->matrix) m->Push(N(x));
      v = Construct(vm, "ConvolutionFilter",
                    {{"matrixX", N(f->columns)}, {"matrixY", N(f->rows)}, {"matrix", Value::Obj(m)},
                     {"divisor", N(f->divisor)}, {"bias", N(f->bias)}, {"preserveAlpha", B(f->preserveAlpha)},
                     {"clamp", B(f->clamp)}, {"color", Rgb(f->defaultColor)}, {"alpha", Alpha(f->defaultColor)}});
    } else if (const auto* f = std::get_if<GradientGlowFilter>(&filter)) {
      v = GradientObject(vm, "GradientGlowFilter", *f);
    } else if (const auto* f = std::get_if<GradientBevelFilter>(&filter)) {
      v = GradientObject(vm, "GradientBevelFilter", *f);
    }
    // Each filter pushes one entry, so the array follows the list's order and length.
    out->Push(v);
  }
  return Value::Obj(out);
}

}  // namespace engine::avm1
