// The built-ins that reach the display list: MovieClip's display methods
// (attachMovie, createEmptyMovieClip, createTextField, depths, bounds,
// coordinates, hit tests, the drawing API, attachBitmap, effects), the
// TextField class, Button, Color and flash.geom.Transform.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/builtins.h"
#include "engine/avm1/display_filters.h"
#include "engine/avm1/movie_scripts.h"
#include "engine/avm1/text_field.h"
#include "platform/utf16.h"

namespace engine::avm1 {

namespace {

// Binds the script methods and properties of MovieClip, TextField, Button, MovieClipLoader, Color
// and flash.geom.Transform to display instances. Scripts work in pixels and in depths from
// -kScriptDepthOffset; the display list keeps twips and offset depths, and each native converts at
// the boundary. Every native first resolves its this through This or Field and returns undefined
// or false when it is not a suitable display instance. TextField setters go through FieldSet,
// which rebuilds the field's built text after each change. Color and Transform objects keep their
// target in a member and look it up again on each call.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Null when this is not a display instance; callers test this before touching it.
DisplayInstance* This(const Value& self) { return dynamic_cast<DisplayInstance*>(self.AsObject()); }

// Only text fields pass, so TextField methods on a clip or button do nothing.
DisplayInstance* Field(const Value& self) {
  DisplayInstance* d = This(self);
  return d && d->IsTextField() ? d : nullptr;
}

double Num(Vm& vm, const Value& object, const char* name) { return vm.ToNumber(vm.GetMember(object, name)); }

// Builds a flash.geom object by looking up the class by name on each call, so whatever the global
// flash.geom holds at that moment is what gets constructed.
Value NewGeom(Vm& vm, const char* cls, const std::vector<double>& args) {
  std::vector<Value> values;
  for (double d : args) values.push_back(Value::Number(d));
  const Value geom = vm.GetMember(vm.GetMember(Value::Obj(vm.Global()), "flash"), "geom");
  return vm.Construct(vm.GetMember(geom, cls), Args(values));
}

// A script depth (from -16384) as the display list numbers it, or none
// when it is out of the range scripts may use.
std::optional<int> ListDepth(Vm& vm, const Value& v) {
  const double d = vm.ToNumber(v);
  // NaN and infinities fail too, since every comparison with them is false.
  if (!std::isfinite(d) || d < -kScriptDepthOffset || d > kMaxScriptDepth) return std::nullopt;
  // Example: script depth 5.7 floors to 5 and becomes 5 + kScriptDepthOffset; the lowest script
  // depth maps to list depth 0.
  return static_cast<int>(std::floor(d)) + kScriptDepthOffset;
}

// ---- making clips and fields ----

// attachMovie(linkageId, name, depth[, initObject])
Value AttachMovie(Vm& vm, const Value& self, const Args& args) {
  // The depth is checked together with this, so a missing or invalid depth makes attachMovie
  // return undefined before any library lookup.
  DisplayInstance* parent = This(self);
  const std::optional<int> depth = ListDepth(vm, args[2]);
  if (!parent || !depth) return Value();
  MovieScripts& scripts = parent->Scripts();
  const MovieData& library = scripts.MovieOf(*parent);
  // The linkage name is looked up among the names exported by the clip's own movie.
  const std::uint16_t id = scripts.ExportedId(library, vm.ToStdString(args[0]));
  const Character* c = library.Find(id);
  // Only sprite characters can be attached; an unknown name or any other kind returns undefined.
  if (!c || c->kind != Character::Kind::kSprite) return Value();
  DisplayInstance* clip = scripts.Attach(*parent, *depth, id, vm.ToStdString(args[1]), args[3].AsObject());
  return clip ? Value::Obj(clip) : Value();
}

// A timeline of one empty frame, for clips scripts make empty.
std::shared_ptr<const Character> EmptyClip() {
  // Built on the first call and then shared by every empty clip; the character is const, so no
  // clip can change it.
  static const std::shared_ptr<const Character> empty = [] {
    auto timeline = std::make_shared<Timeline>();
    timeline->frames.emplace_back();
    timeline->declaredFrameCount = 1;
    auto c = std::make_shared<Character>();
    c->kind = Character::Kind::kSprite;
    c->tagCode = 39;
    c->sprite = std::move(timeline);
    return c;
  }();
  return empty;
}

// createEmptyMovieClip(name, depth)
Value CreateEmptyMovieClip(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* parent = This(self);
  const std::optional<int> depth = ListDepth(vm, args[1]);
  if (!parent || !depth) return Value();
  // Id 0 with an explicit character: the clip is not taken from the movie's library.
  DisplayInstance* clip = parent->Scripts().Attach(*parent, *depth, 0, vm.ToStdString(args[0]), nullptr, EmptyClip());
  return clip ? Value::Obj(clip) : Value();
}

// createTextField(name, depth, x, y, width, height)
Value CreateTextField(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* parent = This(self);
  const std::optional<int> depth = ListDepth(vm, args[1]);
  if (!parent || !depth) return Value();
  TextFieldState blank(nullptr);
  EditText& field = blank.Edit();
  auto twips = [&](std::uint32_t i) {
    // Width and height are clamped to 0..1e7 pixels before scaling, and a non-finite value becomes
    // 0, so the twips fit in int32.
    const double v = NumberArg(vm, args, i, 0);
    return static_cast<std::int32_t>(std::isfinite(v) ? std::clamp(v, 0.0, 1e7) * kTwipsPerPixel : 0);
  };
  // The order is xmin, xmax, ymin, ymax, so the field's box starts at its own origin; the position
  // goes into the matrix below.
  field.bounds = {0, twips(4), 0, twips(5)};
  auto character = std::make_shared<Character>();
  character->kind = Character::Kind::kEditText;
  character->tagCode = 37;
  character->editText = std::make_shared<const EditText>(field);
  DisplayInstance* text =
      parent->Scripts().Attach(*parent, *depth, 0, vm.ToStdString(args[0]), nullptr, std::move(character));
  if (!text) return Value();
  Matrix& m = text->TransformMatrix();
  // The position is set after Attach, once the instance exists. Example: x = 10.37 pixels is 207.4
  // twips, truncated to 207.
  m.tx = std::trunc(NumberArg(vm, args, 2, 0) * kTwipsPerPixel);
  m.ty = std::trunc(NumberArg(vm, args, 3, 0) * kTwipsPerPixel);
  // Tells the instance its matrix was changed in place.
  text->TransformChanged();
  return Value::Obj(text);
}

// attachBitmap(bitmapData, depth[, pixelSnapping, smoothing])
Value AttachBitmap(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* parent = This(self);
  // The bitmap and depth are both checked before anything is attached; a failure leaves the
  // display list unchanged.
  BitmapDataObject* bitmap = AsBitmapData(args[0]);
  const std::optional<int> depth = ListDepth(vm, args[1]);
  if (!parent || !bitmap || !depth) return Value();
  auto character = std::make_shared<Character>();
  character->kind = Character::Kind::kBitmap;
  character->tagCode = 0;
  // The bitmap instance gets no name, so scripts cannot reach it by path.
  DisplayInstance* shown = parent->Scripts().Attach(*parent, *depth, 0, std::string(), nullptr, std::move(character));
  // Smoothing comes from the fourth argument; pixelSnapping is read by nothing here. attachBitmap
  // always returns undefined.
  if (shown) shown->ShowBitmap(bitmap, vm.ToBoolean(args[3]));
  return Value();
}

// ---- depths ----

Value GetDepth(Vm&, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  if (!d || !d->Node()) return Value();
  // List depth back to script depth, undoing ListDepth's offset.
  return Value::Number(d->Node()->depth - kScriptDepthOffset);
}

Value GetNextHighestDepth(Vm&, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  TimelineInstance* t = d ? d->Timeline() : nullptr;
  // Instances without a timeline answer undefined.
  return t ? Value::Number(t->NextHighestDepth() - kScriptDepthOffset) : Value();
}

Value GetInstanceAtDepth(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  TimelineInstance* t = d ? d->Timeline() : nullptr;
  const std::optional<int> depth = ListDepth(vm, args[0]);
  if (!t || !depth) return Value();
  DisplayObject* o = t->ObjectAt(*depth);
  // The display object at that depth is mapped back to its script instance; an object with no
  // instance gives undefined.
  DisplayInstance* found = o ? d->Scripts().InstanceOf(*t, *o) : nullptr;
  return found ? Value::Obj(found) : Value();
}

// swapDepths(depth or clip)
Value SwapDepths(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d || !d->Node() || !d->ParentList()) return Value();
  std::optional<int> to;
  if (DisplayInstance* other = This(args[0])) {
    // A clip argument only counts when it shares this clip's parent list and is on it; otherwise
    // nothing is swapped.
    if (other->ParentList() == d->ParentList() && other->Node()) to = other->Node()->depth;
  } else {
    // A numeric depth out of the script range leaves to empty, so the swap is skipped.
    to = ListDepth(vm, args[0]);
  }
  if (to) d->ParentList()->SwapDepths(d->Node()->depth, *to);
  return Value();
}

// setMask(mc): the clip shows only where mc's shapes cover, and mc is no
// longer drawn itself; setMask(null) undoes it.
Value SetMask(Vm&, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d || !d->Node()) return Value();
  ScriptedState& state = d->Node()->scripted;
  // The mask given up is drawn again.
  if (DisplayInstance* old = state.maskSerial ? d->Scripts().InstanceOf(state.maskSerial) : nullptr)
    if (old->Node()) old->Node()->scripted.masksOthers = false;
  // The old link is cleared first, so setMask(null), a clip that is not on the list, or the clip
  // itself all end with no mask.
  state.maskSerial = 0;
  DisplayInstance* mask = args.empty() ? nullptr : This(args[0]);
  // setMask always answers true, whether a mask was set or not.
  if (!mask || !mask->Node() || mask == d) return Value::Boolean(true);
  state.maskSerial = mask->Node()->serial;
  mask->Node()->scripted.masksOthers = true;
  return Value::Boolean(true);
}

// scrollRect and scale9Grid: a Rectangle (or any object with x, y, width
// and height) in pixels, kept in twips; anything else (undefined) removes
// it. Reading gives a new Rectangle.
template <std::optional<RectTwips> ScriptedState::*kRect>
Value GetRectProperty(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  // No instance, no node, or the rectangle unset: the property reads undefined.
  if (!d || !d->Node() || !(d->Node()->scripted.*kRect)) return Value();
  const RectTwips& r = *(d->Node()->scripted.*kRect);
  return MakeRectangle(vm, {r.xmin / kTwipsPerPixel, r.ymin / kTwipsPerPixel, r.Width() / kTwipsPerPixel,
                            r.Height() / kTwipsPerPixel});
}

template <std::optional<RectTwips> ScriptedState::*kRect>
Value SetRectProperty(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d || !d->Node()) return Value();
  std::optional<RectTwips>& rect = d->Node()->scripted.*kRect;
  // Any non-object, including null, removes the rectangle.
  if (!args[0].IsObject()) {
    rect.reset();
    return Value();
  }
  const RectangleValues r = ReadRectangle(vm, args[0]);
  // Twips within what a twips rectangle holds; a rectangle of no size shows nothing.
  auto twips = [](double pixels) {
    if (std::isnan(pixels)) return std::int32_t{0};
    return static_cast<std::int32_t>(std::clamp(std::round(pixels * kTwipsPerPixel), -1e9, 1e9));
  };
  const std::int32_t x = twips(r.x), y = twips(r.y);
  // A negative width or height collapses to 0 rather than flipping the box.
  rect = RectTwips{x, x + std::max(0, twips(r.width)), y, y + std::max(0, twips(r.height))};
  return Value();
}

// ---- where a clip is ----

// getBounds(targetSpace): xMin, xMax, yMin, yMax in pixels.
Value GetBounds(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value();
  // Space choice: no argument means the clip's own space; a clip argument means that clip; any
  // other non-nullish value falls back to the clip itself; null or undefined leaves nullptr, the
  // space HitTest uses for stage coordinates.
  DisplayInstance* space = args.empty() ? d : This(args[0]);
  if (!args.empty() && !space && !args[0].IsNullish()) space = d;
  const std::optional<RectTwips> box = d->BoundsIn(args.empty() ? d : space);
  Object* out = vm.NewObject();
  // An empty clip answers with the player's sentinel box.
  const double empty = 6710886.35;
  // Twips back to pixels; all four values use the sentinel when there is no box.
  const double x0 = box ? box->xmin / kTwipsPerPixel : empty, x1 = box ? box->xmax / kTwipsPerPixel : empty;
  const double y0 = box ? box->ymin / kTwipsPerPixel : empty, y1 = box ? box->ymax / kTwipsPerPixel : empty;
  vm.SetMember(Value::Obj(out), "xMin", Value::Number(x0));
  vm.SetMember(Value::Obj(out), "xMax", Value::Number(x1));
  vm.SetMember(Value::Obj(out), "yMin", Value::Number(y0));
  vm.SetMember(Value::Obj(out), "yMax", Value::Number(y1));
  return Value::Obj(out);
}

// The point object is changed in place: x and y are read as pixels, mapped in twips through m, and
// written back as pixels.
void MapPoint(Vm& vm, const Value& point, const Matrix& m) {
  const double x = Num(vm, point, "x") * kTwipsPerPixel, y = Num(vm, point, "y") * kTwipsPerPixel;
  double px, py;
  m.Apply(x, y, px, py);
  vm.SetMember(point, "x", Value::Number(px / kTwipsPerPixel));
  vm.SetMember(point, "y", Value::Number(py / kTwipsPerPixel));
}

Matrix Inverse(const Matrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  // A matrix that cannot be inverted is treated as a pure translation and only tx and ty are
  // undone.
  if (det == 0 || !std::isfinite(det)) return Matrix{1, 0, 0, 1, -m.tx, -m.ty};
  // Example: scale 2 with tx = 40 twips gives det 4, a = 0.5 and tx = (0 - 2 * 40) / 4 = -20, so
  // stage x 40 maps back to 0.
  return Matrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                (m.b * m.tx - m.a * m.ty) / det};
}

Value LocalToGlobal(Vm& vm, const Value& self, const Args& args) {
  // Non-object points are ignored; both conversions return undefined and leave the result in the
  // point.
  if (DisplayInstance* d = This(self); d && args[0].IsObject()) MapPoint(vm, args[0], d->ToStage());
  return Value();
}

Value GlobalToLocal(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = This(self); d && args[0].IsObject()) MapPoint(vm, args[0], Inverse(d->ToStage()));
  return Value();
}

// hitTest(x, y[, shapeFlag]) on stage coordinates, or hitTest(otherClip):
// by the boxes the content covers.
Value HitTest(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value::Boolean(false);
  // A clip with no content box never hits anything.
  const std::optional<RectTwips> box = d->BoundsIn(nullptr);
  if (!box) return Value::Boolean(false);
  if (DisplayInstance* other = This(args[0])) {
    const std::optional<RectTwips> o = other->BoundsIn(nullptr);
    // Boxes must overlap strictly: two boxes that only share an edge do not hit.
    return Value::Boolean(o && o->xmin < box->xmax && box->xmin < o->xmax && o->ymin < box->ymax && box->ymin < o->ymax);
  }
  // Missing coordinates become NaN, which makes every comparison false, so the answer is false.
  // shapeFlag is not read: only the box is tested.
  const double x = NumberArg(vm, args, 0, kNaN) * kTwipsPerPixel, y = NumberArg(vm, args, 1, kNaN) * kTwipsPerPixel;
  return Value::Boolean(x >= box->xmin && x <= box->xmax && y >= box->ymin && y <= box->ymax);
}

// ---- the drawing API ----

Rgba ColorOf(Vm& vm, const Value& rgb, const Value& alpha) {
  // ToInt32 then unsigned lets negative numbers keep their low 24 bits as the colour.
  const auto c = static_cast<std::uint32_t>(vm.ToInt32(rgb));
  const double a = alpha.IsUndefined() ? 100 : vm.ToNumber(alpha);
  // Alpha is a percentage: undefined means 100, and 50 becomes 50 * 2.55 + 0.5 = 128 after
  // truncation. A non-finite alpha becomes 255.
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
          static_cast<std::uint8_t>(std::isfinite(a) ? std::clamp(a, 0.0, 100.0) * 2.55 + 0.5 : 255)};
}

Value Clear(Vm&, const Value& self, const Args&) {
  if (DisplayInstance* d = This(self)) {
    d->Graphics().Clear();
    d->GraphicsChanged();
  }
  return Value();
}

// lineStyle(thickness, rgb, alpha, pixelHinting, noScale, capsStyle, jointStyle, miterLimit)
Value LineStyle(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value();
  // A missing, null, undefined or NaN thickness turns the line off instead of setting a style.
  if (args.empty() || args[0].IsNullish() || std::isnan(vm.ToNumber(args[0]))) {
    d->Graphics().LineStyle(std::nullopt, {});
    return Value();
  }
  engine::LineStyle details;
  details.pixelHinting = vm.ToBoolean(args[3]);
  const std::string scale = args[4].IsUndefined() ? "normal" : vm.ToStdString(args[4]);
  // Unknown scale, cap and joint names fall back to normal, round and round.
  details.scaleMode = scale == "none"       ? LineScaleMode::kNone
                      : scale == "vertical" ? LineScaleMode::kVertical
                      : scale == "horizontal" ? LineScaleMode::kHorizontal
                                              : LineScaleMode::kNormal;
  const std::string caps = args[5].IsUndefined() ? "round" : vm.ToStdString(args[5]);
  details.startCap = details.endCap = caps == "none" ? CapStyle::kNone : caps == "square" ? CapStyle::kSquare : CapStyle::kRound;
  const std::string joint = args[6].IsUndefined() ? "round" : vm.ToStdString(args[6]);
  details.join = joint == "bevel" ? JoinStyle::kBevel : joint == "miter" ? JoinStyle::kMiter : JoinStyle::kRound;
  const double miter = NumberArg(vm, args, 7, 3);
  // The miter limit defaults to 3 and is clamped to 1..255.
  details.miterLimit = std::isfinite(miter) ? std::clamp(miter, 1.0, 255.0) : 3;
  d->Graphics().LineStyle(vm.ToNumber(args[0]), ColorOf(vm, args[1], args[2]), details);
  return Value();
}

Value BeginFill(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value();
  // beginFill() with no colour ends the current fill instead of starting one.
  if (args.empty() || args[0].IsUndefined()) {
    d->Graphics().EndFill();
    d->GraphicsChanged();
    return Value();
  }
  FillStyle fill;
  fill.type = FillType::kSolid;
  fill.color = ColorOf(vm, args[0], args[1]);
  d->Graphics().BeginFill(fill);
  return Value();
}

// The gradient matrix of beginGradientFill: a flash.geom.Matrix, a
// {matrixType: "box", x, y, w, h, r} object or the 3 x 3 {a, b, d, e, g, h}
// form, mapping the gradient square (1638.4 pixels a side) to the clip.
Matrix GradientMatrix(Vm& vm, const Value& m) {
  // No matrix: the gradient square is scaled to 100 pixels and centred at pixel (50, 50).
  if (!m.IsObject()) return Matrix{1.0 / 1638.4 * 100, 0, 0, 1.0 / 1638.4 * 100, 50 * kTwipsPerPixel, 50 * kTwipsPerPixel};
  if (vm.ToStdString(vm.GetMember(m, "matrixType")) == "box") {
    const double w = Num(vm, m, "w"), h = Num(vm, m, "h"), r = Num(vm, m, "r");
    const double rotation = std::isfinite(r) ? r : 0;
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    // Example: a box with w 200, h 100, r 0 at (0, 0) gives a = 200 / 1638.4 and d = 100 / 1638.4,
    // centred at pixel (100, 50), the middle of the box.
    return Matrix{cs * w / 1638.4, sn * h / 1638.4, -sn * w / 1638.4, cs * h / 1638.4,
                  (Num(vm, m, "x") + w / 2) * kTwipsPerPixel, (Num(vm, m, "y") + h / 2) * kTwipsPerPixel};
  }
  // A tx member, or no g member, selects the flash.geom.Matrix form. An object with neither tx nor
  // g is also read this way, so its tx and ty become NaN.
  if (!vm.GetMember(m, "tx").IsUndefined() || vm.GetMember(m, "g").IsUndefined()) {
    return Matrix{Num(vm, m, "a"), Num(vm, m, "b"), Num(vm, m, "c"), Num(vm, m, "d"),
                  Num(vm, m, "tx") * kTwipsPerPixel, Num(vm, m, "ty") * kTwipsPerPixel};
  }
  // 3 x 3 form: a, b, d and e scale like the box form and g, h are the translation in pixels.
  return Matrix{Num(vm, m, "a") / 1638.4, Num(vm, m, "b") / 1638.4, Num(vm, m, "d") / 1638.4, Num(vm, m, "e") / 1638.4,
                Num(vm, m, "g") * kTwipsPerPixel, Num(vm, m, "h") * kTwipsPerPixel};
}

// type, colors, alphas, ratios, matrix[, spreadMethod, interpolationMethod, focalPointRatio]
std::optional<FillStyle> GradientFill(Vm& vm, const Args& args, std::uint32_t first) {
  // Only real Array objects are accepted; any other value makes the whole gradient rejected.
  const auto list = [&](std::uint32_t i) -> ArrayObject* {
    Object* o = args[first + i].AsObject();
    return o && o->Class() == ObjectClass::kArray ? static_cast<ArrayObject*>(o) : nullptr;
  };
  ArrayObject* colors = list(1);
  ArrayObject* alphas = list(2);
  ArrayObject* ratios = list(3);
  if (!colors || !alphas || !ratios) return std::nullopt;
  FillStyle fill;
  const std::string type = vm.ToStdString(args[first]);
  const double focal = NumberArg(vm, args, first + 7, 0);
  // Only a radial gradient with a finite non-zero focal ratio becomes a focal gradient. The focal
  // point is still stored, clamped to -1..1, for the other types.
  fill.type = type == "radial" ? (focal != 0 && std::isfinite(focal) ? FillType::kFocalGradient : FillType::kRadialGradient)
                               : FillType::kLinearGradient;
  fill.gradient.focalPoint = std::isfinite(focal) ? std::clamp(focal, -1.0, 1.0) : 0;
  // The stop count is the shortest of the three arrays, capped at kMaxGradientStops, so extra
  // entries in the longer arrays are ignored.
  const std::uint32_t n = std::min({colors->Length(), alphas->Length(), ratios->Length(),
                                    static_cast<std::uint32_t>(kMaxGradientStops)});
  for (std::uint32_t i = 0; i < n; ++i) {
    GradientStop stop;
    stop.color = ColorOf(vm, colors->At(i), alphas->At(i));
    const double ratio = vm.ToNumber(ratios->At(i));
    // Ratios are clamped to 0..255 and truncated; a non-finite ratio becomes 0.
    stop.ratio = static_cast<std::uint8_t>(std::isfinite(ratio) ? std::clamp(ratio, 0.0, 255.0) : 0);
    fill.gradient.stops.push_back(stop);
  }
  // With no stops, or a non-array argument, the caller makes no fill change at all.
  if (fill.gradient.stops.empty()) return std::nullopt;
  fill.matrix = GradientMatrix(vm, args[first + 4]);
  const std::string spread = args[first + 5].IsUndefined() ? "pad" : vm.ToStdString(args[first + 5]);
  fill.gradient.spread = spread == "reflect" ? SpreadMode::kReflect : spread == "repeat" ? SpreadMode::kRepeat : SpreadMode::kPad;
  const std::string interpolation = args[first + 6].IsUndefined() ? "RGB" : vm.ToStdString(args[first + 6]);
  fill.gradient.interpolation = interpolation == "linearRGB" ? InterpolationMode::kLinearRgb : InterpolationMode::kRgb;
  return fill;
}

Value BeginGradientFill(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value();
  if (const std::optional<FillStyle> fill = GradientFill(vm, args, 0)) d->Graphics().BeginFill(*fill);
  return Value();
}

Value LineGradientStyle(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d) return Value();
  // lineGradientStyle takes the same argument layout as beginGradientFill and applies the gradient
  // to the line.
  if (const std::optional<FillStyle> fill = GradientFill(vm, args, 0)) d->Graphics().LineFill(*fill);
  return Value();
}

// beginBitmapFill(bitmap[, matrix, repeat, smoothing]): the drawing keeps
// its own copy of the pixels.
Value BeginBitmapFill(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  BitmapDataObject* bitmap = AsBitmapData(args[0]);
  if (!d || !bitmap || !bitmap->Pixels()) return Value();
  // Repeat defaults to true only when fewer than three arguments are passed; smoothing defaults to
  // false because undefined converts to false.
  const bool repeat = args.size() < 3 || vm.ToBoolean(args[2]);
  const bool smooth = vm.ToBoolean(args[3]);
  FillStyle fill;
  fill.type = repeat ? (smooth ? FillType::kRepeatingBitmap : FillType::kRepeatingBitmapNearest)
                     : (smooth ? FillType::kClippedBitmap : FillType::kClippedBitmapNearest);
  Matrix m;
  if (args[1].IsObject())
    m = Matrix{Num(vm, args[1], "a"), Num(vm, args[1], "b"), Num(vm, args[1], "c"), Num(vm, args[1], "d"),
               Num(vm, args[1], "tx") * kTwipsPerPixel, Num(vm, args[1], "ty") * kTwipsPerPixel};
  // Bitmap fills map pixels to twips: 20 twips a pixel at 1:1.
  fill.matrix = m * Matrix{kTwipsPerPixel, 0, 0, kTwipsPerPixel, 0, 0};
  d->Graphics().BeginBitmapFill(fill, ToEngineBitmap(*bitmap->Pixels()));
  return Value();
}

Value EndFill(Vm&, const Value& self, const Args&) {
  if (DisplayInstance* d = This(self)) {
    d->Graphics().EndFill();
    d->GraphicsChanged();
  }
  return Value();
}

Value MoveTo(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = This(self)) {
    // Missing coordinates are passed on as NaN; Graphics decides what a NaN point does.
    d->Graphics().MoveTo(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN));
    d->GraphicsChanged();
  }
  return Value();
}

Value LineTo(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = This(self)) {
    d->Graphics().LineTo(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN));
    d->GraphicsChanged();
  }
  return Value();
}

Value CurveTo(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = This(self)) {
    d->Graphics().CurveTo(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN), NumberArg(vm, args, 2, kNaN),
                          NumberArg(vm, args, 3, kNaN));
    d->GraphicsChanged();
  }
  return Value();
}

// ---- effects ----

Value GetFilters(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  // A clip with no display node reports an empty filter list.
  return FiltersToScript(vm, d && d->Node() ? d->Node()->filters : std::vector<Filter>());
}

Value SetFilters(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  // The whole list is replaced by the one read from the script value.
  if (d && d->Node()) d->Node()->filters = FiltersFromScript(vm, args[0]);
  return Value();
}

// Index 0 and 1 both read "normal"; the setters only write 1..14.
constexpr const char* kBlendModes[] = {"normal", "normal", "layer",      "multiply", "screen", "lighten", "darken",
                                       "difference", "add", "subtract", "invert",  "alpha",  "erase",   "overlay",
                                       "hardlight"};

Value GetBlendMode(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  // With no node the mode reads as 1, that is "normal".
  const int mode = d && d->Node() ? d->Node()->blendMode : 1;
  return Value::Str(vm.Atom(mode >= 0 && mode <= 14 ? kBlendModes[mode] : "normal"));
}

Value SetBlendMode(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (!d || !d->Node()) return Value();
  if (args[0].IsNumber()) {
    const double n = args[0].number();
    // Fractional numbers are truncated by the cast, so 2.7 stores 2. Numbers outside 1..14 are
    // ignored.
    if (n >= 1 && n <= 14) d->Node()->blendMode = static_cast<std::uint8_t>(n);
    return Value();
  }
  const std::string name = vm.ToStdString(args[0]);
  // The search starts at 1, so "normal" stores 1. Unknown names leave the mode unchanged.
  for (int i = 1; i <= 14; ++i)
    if (name == kBlendModes[i]) d->Node()->blendMode = static_cast<std::uint8_t>(i);
  return Value();
}

Value GetCacheAsBitmap(Vm&, const Value& self, const Args&) {
  DisplayInstance* d = This(self);
  return Value::Boolean(d && d->Node() && d->Node()->cacheAsBitmap);
}

Value SetCacheAsBitmap(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = This(self); d && d->Node()) d->Node()->cacheAsBitmap = vm.ToBoolean(args[0]);
  return Value();
}

Value GetTransform(Vm& vm, const Value& self, const Args&) {
  const Value geom = vm.GetMember(vm.GetMember(Value::Obj(vm.Global()), "flash"), "geom");
  // A new Transform is built on every read; it holds the clip and reads its state through the
  // accessors below.
  return vm.Construct(vm.GetMember(geom, "Transform"), Args(&self, 1));
}

Value SetTransform(Vm& vm, const Value& self, const Args& args) {
  if (!args[0].IsObject()) return Value();
  // Each assignment goes through a fresh Transform, so the matrix and colour setters below do the
  // conversion and checks.
  vm.SetMember(GetTransform(vm, self, Args()), "matrix", vm.GetMember(args[0], "matrix"));
  vm.SetMember(GetTransform(vm, self, Args()), "colorTransform", vm.GetMember(args[0], "colorTransform"));
  return Value();
}

// Both loaded and total report 1, so a loaded/total ratio is always 1.
Value GetBytes(Vm&, const Value&, const Args&) { return Value::Number(1); }

Value GetSwfVersion(Vm& vm, const Value&, const Args&) { return Value::Number(vm.Version()); }

Value LoadMovie(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (d && vm.Host())
    vm.Host()->GetUrl(vm, d, vm.ToString(args[0])->view(), d->TargetPath(), UrlMethod::kNone, true, false);
  return Value();
}

// ---- MovieClipLoader ----

// A broadcaster that is its own first listener: handlers set on the loader
// itself hear its events too.
Value MovieClipLoaderConstruct(Vm& vm, Object* proto, const Args&) {
  Object* loader = vm.heap().Make<Object>(proto);
  const Value broadcaster = vm.GetMember(Value::Obj(vm.Global()), "AsBroadcaster");
  vm.CallForHost(vm.GetMember(broadcaster, "initialize"), broadcaster, {Value::Obj(loader)});
  vm.CallMethodForHost(loader, "addListener", {Value::Obj(loader)});
  return Value::Obj(loader);
}

// loadClip(url, target): target is a clip, a path or a level number.
Value LoadClip(Vm& vm, const Value& self, const Args& args) {
  Object* loader = self.AsObject();
  if (!loader || !vm.Host()) return Value::Boolean(false);
  // Returns the host's answer; false when this is not an object or there is no host.
  return Value::Boolean(vm.Host()->LoadClip(vm, vm.ToString(args[0])->view(), args[1], loader));
}

Value LoadVariables(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = This(self);
  if (d && vm.Host())
    vm.Host()->GetUrl(vm, d, vm.ToString(args[0])->view(), d->TargetPath(), UrlMethod::kNone, true, true);
  return Value();
}

Value GetUrl(Vm& vm, const Value& self, const Args& args) {
  if (vm.Host())
    vm.Host()->GetUrl(vm, self.AsObject(), vm.ToString(args[0])->view(), vm.ToString(args[1])->view(),
                      UrlMethod::kNone, false, false);
  return Value();
}

// The pointer never moves during a conversion: dragging does nothing.
Value Inert(Vm&, const Value&, const Args&) { return Value(); }

// ---- TextField ----

void Rebuild(DisplayInstance* d) {
  // The built text is stored in the node's scripted state; a field without a node keeps its old
  // built text.
  if (d->Node()) d->Node()->scripted.text = d->Text().Build();
}

template <class Get>
Value FieldGet(const Value& self, Get get) {
  DisplayInstance* d = Field(self);
  // Non-field this reads undefined.
  return d ? get(*d, d->Text()) : Value();
}

template <class Set>
Value FieldSet(const Value& self, Set set) {
  if (DisplayInstance* d = Field(self)) {
    set(*d, d->Text());
    // Every setter rebuilds after its change, so scripted.text always reflects the latest state;
    // setters always return undefined.
    Rebuild(d);
  }
  return Value();
}

Value TextGet(Vm& vm, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) { return Value::Str(vm.NewString(t.Text())); });
}
Value TextSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) { t.SetText(vm.ToStdString(args[0])); });
}
Value HtmlTextGet(Vm& vm, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) {
    // A field not in HTML mode answers htmlText with its plain text.
    return Value::Str(vm.NewString(t.HtmlMode() ? t.HtmlText() : t.Text()));
  });
}
Value HtmlTextSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    // Outside HTML mode the value is set as plain text, with no tag parsing.
    if (t.HtmlMode()) t.SetHtmlText(vm.ToStdString(args[0]));
    else t.SetText(vm.ToStdString(args[0]));
  });
}
Value LengthGet(Vm&, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) { return Value::Number(static_cast<double>(t.Length())); });
}

// A flag of the field: reading and writing one EditText member.
template <bool EditText::*kMember>
Value FlagGet(Vm&, const Value& self, const Args&) {
  return FieldGet(self, [](DisplayInstance&, TextFieldState& t) { return Value::Boolean(t.Field().*kMember); });
}
template <bool EditText::*kMember>
Value FlagSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) { t.Edit().*kMember = vm.ToBoolean(args[0]); });
}

Value AutoSizeGet(Vm& vm, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) {
    // Only "left" or "none" is ever reported, whatever value turned autoSize on.
    return Value::Str(vm.Atom(t.Field().autoSize ? "left" : "none"));
  });
}
Value AutoSizeSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    bool on;
    if (args[0].IsBoolean()) on = args[0].boolean();
    else on = vm.ToStdString(args[0]) != "none" && !args[0].IsNullish();
    t.Edit().autoSize = on;
  });
}

Value TextColorGet(Vm&, const Value& self, const Args&) {
  return FieldGet(self, [](DisplayInstance&, TextFieldState& t) {
    // The colour of the first character, or 0 when that format has none.
    return Value::Number(t.Format(0, 1).color.value_or(0));
  });
}
Value TextColorSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    TextFormatValues color;
    // Masked to 24 bits: 0x1FF0000 and 0xFF0000 give the same colour.
    color.color = static_cast<std::uint32_t>(vm.ToInt32(args[0])) & 0xFFFFFF;
    t.SetFormat(color, 0, std::string::npos);
    // The colour is applied to the current text and merged into the new-text format, so later text
    // gets it too.
    t.NewTextFormat().Merge(color);
  });
}

Value TextSizeGet(Vm&, const Value& self, const Args&, bool width) {
  DisplayInstance* d = Field(self);
  if (!d) return Value();
  // The text is measured anew on each read, from a fresh build; the result is in twips and
  // converted to pixels.
  const TextMeasure measure = d->Scripts().MeasureText(*d, d->Text().Build());
  return Value::Number((width ? measure.width : measure.height) / kTwipsPerPixel);
}
Value TextWidthGet(Vm& vm, const Value& self, const Args& args) { return TextSizeGet(vm, self, args, true); }
Value TextHeightGet(Vm& vm, const Value& self, const Args& args) { return TextSizeGet(vm, self, args, false); }

// scroll, maxscroll, bottomScroll: lines from 1, as the field is laid out.
template <int TextMeasure::*kLine>
Value ScrollLineGet(Vm&, const Value& self, const Args&) {
  DisplayInstance* d = Field(self);
  if (!d) return Value();
  // Lines are counted from 1 on a fresh layout of the built text.
  return Value::Number(d->Scripts().MeasureText(*d, d->Text().Build()).*kLine);
}
// Setting scroll moves the field's text so that the line shows at its top;
// the line kept is clamped to 1..maxscroll as it is laid out.
Value ScrollSet(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    const double line = vm.ToNumber(args[0]);
    // NaN leaves the scroll unchanged.
    if (std::isnan(line)) return;
    // Clamping to the uint32 range keeps the cast defined; values below 1 become 1.
    t.Edit().scroll = static_cast<std::uint32_t>(std::clamp(line, 1.0, 4294967295.0));
  });
}

Value VariableGet(Vm& vm, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) {
    // A field with no variable name reads null rather than an empty string.
    return t.Field().variableName.empty() ? Value::Null() : Value::Str(vm.NewString(t.Field().variableName));
  });
}

// setTextFormat([begin[, end],] format)
Value SetTextFormat(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    if (args.empty()) return;
    // The format is always the last argument, whatever the count.
    const TextFormatValues format = ReadTextFormat(vm, args[args.size() - 1]);
    std::size_t begin = 0, end = std::string::npos;
    if (args.size() >= 2) begin = static_cast<std::size_t>(std::max(0.0, IntegerArg(vm, args, 0, 0)));
    // With two arguments only the one character at begin changes. Example: setTextFormat(3, fmt)
    // formats [3, 4). With three, the range is [begin, end); negative indices become 0.
    if (args.size() == 2) end = begin + 1;
    if (args.size() >= 3) end = static_cast<std::size_t>(std::max(0.0, IntegerArg(vm, args, 1, 0)));
    t.SetFormat(format, begin, end);
  });
}

Value GetTextFormat(Vm& vm, const Value& self, const Args& args) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) {
    std::size_t begin = 0, end = std::string::npos;
    if (args.size() >= 1) begin = static_cast<std::size_t>(std::max(0.0, IntegerArg(vm, args, 0, 0)));
    // Same layout as setTextFormat, without the format: no arguments read the whole text, and one
    // reads a single character.
    if (args.size() == 1) end = begin + 1;
    if (args.size() >= 2) end = static_cast<std::size_t>(std::max(0.0, IntegerArg(vm, args, 1, 0)));
    return MakeTextFormat(vm, t.Format(begin, end));
  });
}

Value SetNewTextFormat(Vm& vm, const Value& self, const Args& args) {
  // Merged, so members the format leaves out keep their old values.
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) { t.NewTextFormat().Merge(ReadTextFormat(vm, args[0])); });
}

Value GetNewTextFormat(Vm& vm, const Value& self, const Args&) {
  return FieldGet(self, [&](DisplayInstance&, TextFieldState& t) { return MakeTextFormat(vm, t.NewTextFormat()); });
}

// replaceText(begin, end, text)
Value ReplaceText(Vm& vm, const Value& self, const Args& args) {
  return FieldSet(self, [&](DisplayInstance&, TextFieldState& t) {
    const std::u16string whole = platform::Utf8ToUtf16(t.Text());
    // Indices count UTF-16 units. begin is clamped to 0..length and end to begin..length, so end
    // below begin inserts at begin.
    const auto begin = static_cast<std::size_t>(std::clamp(IntegerArg(vm, args, 0, 0), 0.0, static_cast<double>(whole.size())));
    const auto end = static_cast<std::size_t>(std::clamp(IntegerArg(vm, args, 1, 0), static_cast<double>(begin), static_cast<double>(whole.size())));
    const std::u16string replaced =
        whole.substr(0, begin) + platform::Utf8ToUtf16(vm.ToStdString(args[2])) + whole.substr(end);
    t.SetText(platform::Utf16ToUtf8(replaced));
  });
}

Value RemoveTextField(Vm& vm, const Value& self, const Args&) {
  // Only text fields can be removed this way.
  if (DisplayInstance* d = Field(self)) d->RemoveFromStage(vm);
  return Value();
}

// ---- Color ----

DisplayInstance* ColorTarget(Vm& vm, const Value& self) {
  const Value target = vm.GetMember(self, "_target");
  // An instance stored as _target is used directly.
  if (DisplayInstance* d = This(target)) return d;
  Object* root = vm.Host() ? vm.Host()->Root(nullptr) : nullptr;
  // A string target is resolved from the root on every call, so the Color follows whatever the
  // path names at that moment; any other value finds nothing.
  return root && target.IsString() ? This(Value::Obj(vm.ResolveTarget(root, target.string()->view()))) : nullptr;
}

Value ColorConstruct(Vm& vm, Object* proto, const Args& args) {
  Object* color = vm.heap().Make<Object>(proto);
  // The target is stored as given and is not checked until a method runs.
  vm.Define(color, "_target", args[0]);
  return Value::Obj(color);
}

Value SetRgb(Vm& vm, const Value& self, const Args& args) {
  if (DisplayInstance* d = ColorTarget(vm, self)) {
    const auto rgb = static_cast<std::uint32_t>(vm.ToInt32(args[0]));
    ColorTransform& c = d->Colors();
    // All colour multipliers go to 0 and the offsets carry the colour, so the target shows one
    // flat colour; alpha is left alone.
    c.rMult = c.gMult = c.bMult = 0;
    c.rAdd = (rgb >> 16) & 0xFF;
    c.gAdd = (rgb >> 8) & 0xFF;
    c.bAdd = rgb & 0xFF;
    d->TransformChanged();
  }
  return Value();
}

Value GetRgb(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = ColorTarget(vm, self);
  if (!d) return Value();
  const ColorTransform& c = d->Colors();
  // Read back from the offsets only, each masked to one byte.
  return Value::Number(((c.rAdd & 0xFF) << 16) | ((c.gAdd & 0xFF) << 8) | (c.bAdd & 0xFF));
}

constexpr const char* kColorMults[4] = {"ra", "ga", "ba", "aa"};
constexpr const char* kColorAdds[4] = {"rb", "gb", "bb", "ab"};

// setTransform({ra, rb, ga, gb, ba, bb, aa, ab}): percentages and offsets.
Value SetColorTransform(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = ColorTarget(vm, self);
  if (!d || !args[0].IsObject()) return Value();
  ColorTransform& c = d->Colors();
  std::int32_t* mults[4] = {&c.rMult, &c.gMult, &c.bMult, &c.aMult};
  std::int32_t* adds[4] = {&c.rAdd, &c.gAdd, &c.bAdd, &c.aAdd};
  for (int i = 0; i < 4; ++i) {
    const Value m = vm.GetMember(args[0], kColorMults[i]), a = vm.GetMember(args[0], kColorAdds[i]);
    // A percentage of 100 becomes 256. Keys that are undefined leave their channel unchanged.
    if (!m.IsUndefined()) *mults[i] = static_cast<std::int32_t>(std::clamp(vm.ToNumber(m) * 2.56, -32768.0, 32767.0));
    if (!a.IsUndefined()) *adds[i] = static_cast<std::int32_t>(std::clamp(vm.ToNumber(a), -32768.0, 32767.0));
  }
  d->TransformChanged();
  return Value();
}

Value GetColorTransform(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = ColorTarget(vm, self);
  if (!d) return Value();
  const ColorTransform& c = d->Colors();
  const std::int32_t mults[4] = {c.rMult, c.gMult, c.bMult, c.aMult}, adds[4] = {c.rAdd, c.gAdd, c.bAdd, c.aAdd};
  Object* out = vm.NewObject();
  for (int i = 0; i < 4; ++i) {
    // Divided back by 2.56, so 256 reads as 100.
    vm.SetMember(Value::Obj(out), kColorMults[i], Value::Number(mults[i] / 2.56));
    vm.SetMember(Value::Obj(out), kColorAdds[i], Value::Number(adds[i]));
  }
  return Value::Obj(out);
}

// ---- flash.geom.Transform ----

DisplayInstance* TransformTarget(Vm& vm, const Value& self) { return This(vm.GetMember(self, "_clip")); }

Value TransformConstruct(Vm& vm, Object* proto, const Args& args) {
  Object* t = vm.heap().Make<Object>(proto);
  vm.Define(t, "_clip", args[0]);
  return Value::Obj(t);
}

Value MatrixValue(Vm& vm, const Matrix& m) {
  // Only the translation is converted from twips to pixels; a to d have no unit.
  return NewGeom(vm, "Matrix", {m.a, m.b, m.c, m.d, m.tx / kTwipsPerPixel, m.ty / kTwipsPerPixel});
}

Value TransformMatrixGet(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = TransformTarget(vm, self);
  return d ? MatrixValue(vm, d->TransformMatrix()) : Value();
}

Value TransformMatrixSet(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = TransformTarget(vm, self);
  if (!d || !args[0].IsObject()) return Value();
  const Matrix m{Num(vm, args[0], "a"), Num(vm, args[0], "b"), Num(vm, args[0], "c"), Num(vm, args[0], "d"),
                 Num(vm, args[0], "tx") * kTwipsPerPixel, Num(vm, args[0], "ty") * kTwipsPerPixel};
  // A single non-finite component rejects the whole matrix, and the old one is kept.
  if (!std::isfinite(m.a + m.b + m.c + m.d + m.tx + m.ty)) return Value();
  d->TransformMatrix() = m;
  d->TransformChanged();
  return Value();
}

Value ConcatenatedMatrixGet(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = TransformTarget(vm, self);
  // The clip's matrix combined up to the stage, converted like the local matrix.
  return d ? MatrixValue(vm, d->ToStage()) : Value();
}

Value TransformColorGet(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = TransformTarget(vm, self);
  if (!d) return Value();
  const ColorTransform& c = d->Colors();
  return NewGeom(vm, "ColorTransform",
                 {c.rMult / 256.0, c.gMult / 256.0, c.bMult / 256.0, c.aMult / 256.0, static_cast<double>(c.rAdd),
                  static_cast<double>(c.gAdd), static_cast<double>(c.bAdd), static_cast<double>(c.aAdd)});
}

Value TransformColorSet(Vm& vm, const Value& self, const Args& args) {
  DisplayInstance* d = TransformTarget(vm, self);
  if (!d || !args[0].IsObject()) return Value();
  ColorTransform& c = d->Colors();
  auto mult = [&](const char* name) {
    const double v = Num(vm, args[0], name) * 256;
    // A missing or non-finite multiplier becomes 256, that is 1.0; 0.5 becomes 128.
    return static_cast<std::int32_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 256);
  };
  auto add = [&](const char* name) {
    const double v = Num(vm, args[0], name);
    return static_cast<std::int32_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0);
  };
  // Every channel is written, so members left out of the object reset to 1 and 0 rather than
  // keeping old values.
  c.rMult = mult("redMultiplier");
  c.gMult = mult("greenMultiplier");
  c.bMult = mult("blueMultiplier");
  c.aMult = mult("alphaMultiplier");
  c.rAdd = add("redOffset");
  c.gAdd = add("greenOffset");
  c.bAdd = add("blueOffset");
  c.aAdd = add("alphaOffset");
  d->TransformChanged();
  return Value();
}

Value PixelBoundsGet(Vm& vm, const Value& self, const Args&) {
  DisplayInstance* d = TransformTarget(vm, self);
  const std::optional<RectTwips> box = d ? d->BoundsIn(nullptr) : std::nullopt;
  // A target with no content answers an empty rectangle at the origin rather than undefined.
  if (!box) return NewGeom(vm, "Rectangle", {0, 0, 0, 0});
  // The origin is floored and the size rounded up to whole pixels: xmin 25 twips is 1.25 pixels,
  // floored to 1.
  return NewGeom(vm, "Rectangle", {std::floor(box->xmin / kTwipsPerPixel), std::floor(box->ymin / kTwipsPerPixel),
                                   std::ceil(box->Width() / kTwipsPerPixel), std::ceil(box->Height() / kTwipsPerPixel)});
}

// The call function of classes whose plain calls do nothing and return undefined.
Value Nothing(Vm&, const Value&, const Args&) { return Value(); }

}  // namespace

void InstallDisplayBuiltins(Vm& vm) {
  Object* clip = vm.BuiltinPrototype("MovieClip");
  vm.DefineNative(clip, "attachMovie", AttachMovie);
  vm.DefineNative(clip, "createEmptyMovieClip", CreateEmptyMovieClip);
  vm.DefineNative(clip, "createTextField", CreateTextField);
  vm.DefineNative(clip, "attachBitmap", AttachBitmap);
  vm.DefineNative(clip, "getDepth", GetDepth);
  vm.DefineNative(clip, "getNextHighestDepth", GetNextHighestDepth);
  vm.DefineNative(clip, "getInstanceAtDepth", GetInstanceAtDepth);
  vm.DefineNative(clip, "swapDepths", SwapDepths);
  vm.DefineNative(clip, "setMask", SetMask);
  vm.DefineNative(clip, "getBounds", GetBounds);
  // getRect shares getBounds, so both give the same box.
  vm.DefineNative(clip, "getRect", GetBounds);
  vm.DefineNative(clip, "localToGlobal", LocalToGlobal);
  vm.DefineNative(clip, "globalToLocal", GlobalToLocal);
  vm.DefineNative(clip, "hitTest", HitTest);
  vm.DefineNative(clip, "clear", Clear);
  vm.DefineNative(clip, "lineStyle", LineStyle);
  vm.DefineNative(clip, "lineGradientStyle", LineGradientStyle);
  vm.DefineNative(clip, "beginFill", BeginFill);
  vm.DefineNative(clip, "beginGradientFill", BeginGradientFill);
  vm.DefineNative(clip, "beginBitmapFill", BeginBitmapFill);
  vm.DefineNative(clip, "endFill", EndFill);
  vm.DefineNative(clip, "moveTo", MoveTo);
  vm.DefineNative(clip, "lineTo", LineTo);
  vm.DefineNative(clip, "curveTo", CurveTo);
  vm.DefineNative(clip, "getBytesLoaded", GetBytes);
  vm.DefineNative(clip, "getBytesTotal", GetBytes);
  vm.DefineNative(clip, "getSWFVersion", GetSwfVersion);
  vm.DefineNative(clip, "loadMovie", LoadMovie);
  vm.DefineNative(clip, "loadVariables", LoadVariables);
  vm.DefineNative(clip, "getURL", GetUrl);
  vm.DefineNative(clip, "startDrag", Inert);
  vm.DefineNative(clip, "stopDrag", Inert);
  vm.DefineNative(clip, "unloadMovie", Inert);
  vm.DefineAccessor(clip, "filters", GetFilters, SetFilters);
  vm.DefineAccessor(clip, "blendMode", GetBlendMode, SetBlendMode);
  vm.DefineAccessor(clip, "cacheAsBitmap", GetCacheAsBitmap, SetCacheAsBitmap);
  vm.DefineAccessor(clip, "transform", GetTransform, SetTransform);
  vm.DefineAccessor(clip, "scrollRect", GetRectProperty<&ScriptedState::scrollRect>,
                    SetRectProperty<&ScriptedState::scrollRect>);
  vm.DefineAccessor(clip, "scale9Grid", GetRectProperty<&ScriptedState::scale9Grid>,
                    SetRectProperty<&ScriptedState::scale9Grid>);

  Object* text = vm.NewObject();
  // No construct function is given, so TextField objects come from createTextField.
  vm.DefineClass(vm.Global(), "TextField", Nothing, nullptr, text);
  vm.RegisterPrototype("TextField", text);
  vm.DefineAccessor(text, "text", TextGet, TextSet);
  vm.DefineAccessor(text, "htmlText", HtmlTextGet, HtmlTextSet);
  vm.DefineAccessor(text, "length", LengthGet, nullptr);
  vm.DefineAccessor(text, "html", FlagGet<&EditText::html>, FlagSet<&EditText::html>);
  vm.DefineAccessor(text, "wordWrap", FlagGet<&EditText::wordWrap>, FlagSet<&EditText::wordWrap>);
  vm.DefineAccessor(text, "multiline", FlagGet<&EditText::multiline>, FlagSet<&EditText::multiline>);
  vm.DefineAccessor(text, "border", FlagGet<&EditText::border>, FlagSet<&EditText::border>);
  vm.DefineAccessor(text, "background", FlagGet<&EditText::border>, FlagSet<&EditText::border>);
  vm.DefineAccessor(text, "embedFonts", FlagGet<&EditText::useOutlines>, FlagSet<&EditText::useOutlines>);
  vm.DefineAccessor(text, "password", FlagGet<&EditText::password>, FlagSet<&EditText::password>);
  vm.DefineAccessor(text, "autoSize", AutoSizeGet, AutoSizeSet);
  vm.DefineAccessor(text, "textColor", TextColorGet, TextColorSet);
  vm.DefineAccessor(text, "textWidth", TextWidthGet, nullptr);
  vm.DefineAccessor(text, "textHeight", TextHeightGet, nullptr);
  vm.DefineAccessor(text, "scroll", ScrollLineGet<&TextMeasure::scroll>, ScrollSet);
  vm.DefineAccessor(text, "maxscroll", ScrollLineGet<&TextMeasure::maxScroll>, nullptr);
  vm.DefineAccessor(text, "bottomScroll", ScrollLineGet<&TextMeasure::bottomScroll>, nullptr);
  vm.DefineAccessor(text, "variable", VariableGet, nullptr);
  vm.DefineAccessor(text, "filters", GetFilters, SetFilters);
  vm.DefineAccessor(text, "blendMode", GetBlendMode, SetBlendMode);
  vm.DefineNative(text, "setTextFormat", SetTextFormat);
  vm.DefineNative(text, "getTextFormat", GetTextFormat);
  vm.DefineNative(text, "setNewTextFormat", SetNewTextFormat);
  vm.DefineNative(text, "getNewTextFormat", GetNewTextFormat);
  vm.DefineNative(text, "replaceText", ReplaceText);
  vm.DefineNative(text, "removeTextField", RemoveTextField);
  vm.DefineNative(text, "getDepth", GetDepth);
  // Listener registration is accepted and ignored.
  vm.DefineNative(text, "addListener", Inert);
  vm.DefineNative(text, "removeListener", Inert);

  Object* button = vm.NewObject();
  vm.DefineClass(vm.Global(), "Button", Nothing, nullptr, button);
  vm.RegisterPrototype("Button", button);
  vm.DefineNative(button, "getDepth", GetDepth);
  vm.DefineAccessor(button, "filters", GetFilters, SetFilters);
  vm.DefineAccessor(button, "blendMode", GetBlendMode, SetBlendMode);

  Object* loader = vm.NewObject();
  vm.DefineClass(vm.Global(), "MovieClipLoader", Nothing, MovieClipLoaderConstruct, loader);
  vm.DefineNative(loader, "loadClip", LoadClip);

  Object* color = vm.NewObject();
  vm.DefineClass(vm.Global(), "Color", Nothing, ColorConstruct, color);
  vm.DefineNative(color, "setRGB", SetRgb);
  vm.DefineNative(color, "getRGB", GetRgb);
  vm.DefineNative(color, "setTransform", SetColorTransform);
  vm.DefineNative(color, "getTransform", GetColorTransform);

  // Package gives the flash.geom object that holds Transform; NewGeom finds its classes there by
  // name.
  Object* geom = Package(vm, Package(vm, vm.Global(), "flash"), "geom");
  Object* transform = vm.NewObject();
  vm.DefineClass(geom, "Transform", Nothing, TransformConstruct, transform);
  vm.DefineAccessor(transform, "matrix", TransformMatrixGet, TransformMatrixSet);
  vm.DefineAccessor(transform, "concatenatedMatrix", ConcatenatedMatrixGet, nullptr);
  vm.DefineAccessor(transform, "colorTransform", TransformColorGet, TransformColorSet);
  vm.DefineAccessor(transform, "pixelBounds", PixelBoundsGet, nullptr);
}

}  // namespace engine::avm1
