// flash.geom: Point, Rectangle, Matrix and ColorTransform. Their state is
// ordinary properties (x, y, a, b, ...), as scripts see and change them.

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/avm1/builtins.h"
#include "engine/avm1/conversions.h"

namespace engine::avm1 {

namespace {

// NaN is the default for arguments whose absence should poison the result; for example, offset()
// with no arguments leaves NaN coordinates.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Any property is read through ToNumber, so a script that stores "3" in x still computes with 3.
double Num(Vm& vm, const Value& object, const char* name) { return vm.ToNumber(vm.GetMember(object, name)); }
void Put(Vm& vm, const Value& object, const char* name, double v) { vm.SetMember(object, name, Value::Number(v)); }

// A new instance of flash.geom.<name>, made as `new` would.
Value New(Vm& vm, const char* name, const std::vector<Value>& args) {
  // The class is looked up through the global flash.geom path on every call, so results follow
  // whatever object a script has stored at that name.
  const Value geom = vm.GetMember(vm.GetMember(Value::Obj(vm.Global()), "flash"), "geom");
  const Value cls = vm.GetMember(geom, name);
  return vm.Construct(cls, Args(args));
}

Value Text(Vm& vm, const std::string& text) { return Value::Str(vm.NewString(text)); }

// Builds text like "(x=1, y=2)": each label is followed by the named property's value as converted
// by ToStdString, and pairs are separated by ", ".
std::string Fields(Vm& vm, const Value& object, std::initializer_list<std::pair<const char*, const char*>> fields) {
  std::string out = "(";
  bool first = true;
  for (const auto& [label, name] : fields) {
    if (!first) out += ", ";
    first = false;
    out += label;
    out += "=";
    out += vm.ToStdString(vm.GetMember(object, name));
  }
  return out + ")";
}

// ---- Point ----

Value PointConstruct(Vm& vm, Object* proto, const Args& args) {
  // The new object takes the prototype passed in, so instances made through a subclass keep that
  // subclass's prototype.
  const Value p = Value::Obj(vm.heap().Make<Object>(proto));
  Put(vm, p, "x", NumberArg(vm, args, 0, 0));
  Put(vm, p, "y", NumberArg(vm, args, 1, 0));
  return p;
}
// Calling Point without `new` behaves like `new Point(...)` with the same arguments.
Value PointCall(Vm& vm, const Value&, const Args& args) { return New(vm, "Point", args.ToVector()); }
Value PointLength(Vm& vm, const Value& self, const Args&) {
  // The hypot call gives sqrt(x² + y²) without overflowing on the intermediate squares.
  return Value::Number(std::hypot(Num(vm, self, "x"), Num(vm, self, "y")));
}
Value PointAdd(Vm& vm, const Value& self, const Args& args) {
  return New(vm, "Point", {Value::Number(Num(vm, self, "x") + Num(vm, args[0], "x")),
                           Value::Number(Num(vm, self, "y") + Num(vm, args[0], "y"))});
}
Value PointSubtract(Vm& vm, const Value& self, const Args& args) {
  return New(vm, "Point", {Value::Number(Num(vm, self, "x") - Num(vm, args[0], "x")),
                           Value::Number(Num(vm, self, "y") - Num(vm, args[0], "y"))});
}
Value PointClone(Vm& vm, const Value& self, const Args&) {
  return New(vm, "Point", {Value::Number(Num(vm, self, "x")), Value::Number(Num(vm, self, "y"))});
}
Value PointEquals(Vm& vm, const Value& self, const Args& args) {
  // A non-object argument gives false; the coordinates are compared with ==, so a point holding
  // NaN never equals anything.
  if (!args[0].IsObject()) return Value::Boolean(false);
  return Value::Boolean(Num(vm, self, "x") == Num(vm, args[0], "x") && Num(vm, self, "y") == Num(vm, args[0], "y"));
}
Value PointNormalize(Vm& vm, const Value& self, const Args& args) {
  const double x = Num(vm, self, "x"), y = Num(vm, self, "y"), length = std::hypot(x, y);
  // The scale is the thickness (default 1) divided by the length: (3,4).normalize(10) has length 5
  // and scale 2, giving (6,8); a zero-length point stays at (0,0).
  const double scale = length > 0 ? NumberArg(vm, args, 0, 1) / length : 0;
  Put(vm, self, "x", x * scale);
  Put(vm, self, "y", y * scale);
  return Value();
}
Value PointOffset(Vm& vm, const Value& self, const Args& args) {
  Put(vm, self, "x", Num(vm, self, "x") + NumberArg(vm, args, 0, kNaN));
  Put(vm, self, "y", Num(vm, self, "y") + NumberArg(vm, args, 1, kNaN));
  return Value();
}
Value PointToString(Vm& vm, const Value& self, const Args&) { return Text(vm, Fields(vm, self, {{"x", "x"}, {"y", "y"}})); }
Value PointDistance(Vm& vm, const Value&, const Args& args) {
  // This is a static method whose result is the straight-line distance between the two argument
  // points.
  return Value::Number(std::hypot(Num(vm, args[0], "x") - Num(vm, args[1], "x"), Num(vm, args[0], "y") - Num(vm, args[1], "y")));
}
// interpolate(p1, p2, f): p2 + f (p1 - p2)
Value PointInterpolate(Vm& vm, const Value&, const Args& args) {
  const double f = NumberArg(vm, args, 2, kNaN);
  const double x1 = Num(vm, args[0], "x"), y1 = Num(vm, args[0], "y");
  const double x2 = Num(vm, args[1], "x"), y2 = Num(vm, args[1], "y");
  // With p1=(10,0), p2=(0,0) and f=0.25 the result is (2.5,0); f=1 gives p1 and f=0 gives p2.
  return New(vm, "Point", {Value::Number(x2 + f * (x1 - x2)), Value::Number(y2 + f * (y1 - y2))});
}
Value PointPolar(Vm& vm, const Value&, const Args& args) {
  const double length = NumberArg(vm, args, 0, kNaN), angle = NumberArg(vm, args, 1, kNaN);
  // The angle is in radians, so polar(2, π/2) gives about (0,2).
  return New(vm, "Point", {Value::Number(length * std::cos(angle)), Value::Number(length * std::sin(angle))});
}

// ---- Rectangle ----

struct Box {
  // A snapshot of a Rectangle's x, y, width and height properties.
  double x, y, w, h;
};
Box ReadBox(Vm& vm, const Value& r) {
  return {Num(vm, r, "x"), Num(vm, r, "y"), Num(vm, r, "width"), Num(vm, r, "height")};
}
Value NewRectangle(Vm& vm, const Box& b) {
  return New(vm, "Rectangle", {Value::Number(b.x), Value::Number(b.y), Value::Number(b.w), Value::Number(b.h)});
}
void WriteBox(Vm& vm, const Value& r, const Box& b) {
  Put(vm, r, "x", b.x);
  Put(vm, r, "y", b.y);
  Put(vm, r, "width", b.w);
  Put(vm, r, "height", b.h);
}
// The negated comparisons make a NaN width or height count as empty, as well as zero or negative
// sizes.
bool Empty(const Box& b) { return !(b.w > 0) || !(b.h > 0); }

Value RectangleConstruct(Vm& vm, Object* proto, const Args& args) {
  const Value r = Value::Obj(vm.heap().Make<Object>(proto));
  // All four values default to 0.
  WriteBox(vm, r, {NumberArg(vm, args, 0, 0), NumberArg(vm, args, 1, 0), NumberArg(vm, args, 2, 0),
                   NumberArg(vm, args, 3, 0)});
  return r;
}
Value RectangleCall(Vm& vm, const Value&, const Args& args) { return New(vm, "Rectangle", args.ToVector()); }
Value RectLeft(Vm& vm, const Value& self, const Args&) { return Value::Number(Num(vm, self, "x")); }
Value RectSetLeft(Vm& vm, const Value& self, const Args& args) {
  Box b = ReadBox(vm, self);
  const double v = NumberArg(vm, args, 0, kNaN);
  // Moving the left edge keeps the right edge fixed: with x=10 and w=20 (right edge 30), setting
  // left to 5 gives x=5 and w=25.
  b.w += b.x - v;
  b.x = v;
  WriteBox(vm, self, b);
  return Value();
}
Value RectTop(Vm& vm, const Value& self, const Args&) { return Value::Number(Num(vm, self, "y")); }
Value RectSetTop(Vm& vm, const Value& self, const Args& args) {
  Box b = ReadBox(vm, self);
  const double v = NumberArg(vm, args, 0, kNaN);
  // As with left, the bottom edge stays fixed while y moves.
  b.h += b.y - v;
  b.y = v;
  WriteBox(vm, self, b);
  return Value();
}
Value RectRight(Vm& vm, const Value& self, const Args&) {
  const Box b = ReadBox(vm, self);
  return Value::Number(b.x + b.w);
}
Value RectSetRight(Vm& vm, const Value& self, const Args& args) {
  // Setting right keeps x and changes only the width.
  Put(vm, self, "width", NumberArg(vm, args, 0, kNaN) - Num(vm, self, "x"));
  return Value();
}
Value RectBottom(Vm& vm, const Value& self, const Args&) {
  const Box b = ReadBox(vm, self);
  return Value::Number(b.y + b.h);
}
Value RectSetBottom(Vm& vm, const Value& self, const Args& args) {
  Put(vm, self, "height", NumberArg(vm, args, 0, kNaN) - Num(vm, self, "y"));
  return Value();
}
Value RectSize(Vm& vm, const Value& self, const Args&) {
  return New(vm, "Point", {Value::Number(Num(vm, self, "width")), Value::Number(Num(vm, self, "height"))});
}
Value RectSetSize(Vm& vm, const Value& self, const Args& args) {
  // The size point's x becomes the width and its y becomes the height.
  Put(vm, self, "width", Num(vm, args[0], "x"));
  Put(vm, self, "height", Num(vm, args[0], "y"));
  return Value();
}
Value RectTopLeft(Vm& vm, const Value& self, const Args&) {
  return New(vm, "Point", {Value::Number(Num(vm, self, "x")), Value::Number(Num(vm, self, "y"))});
}
Value RectSetTopLeft(Vm& vm, const Value& self, const Args& args) {
  const Value left = Value::Number(Num(vm, args[0], "x")), top = Value::Number(Num(vm, args[0], "y"));
  // Routing through setLeft and setTop keeps the right and bottom edges in place.
  RectSetLeft(vm, self, Args(&left, 1));
  RectSetTop(vm, self, Args(&top, 1));
  return Value();
}
Value RectBottomRight(Vm& vm, const Value& self, const Args&) {
  const Box b = ReadBox(vm, self);
  return New(vm, "Point", {Value::Number(b.x + b.w), Value::Number(b.y + b.h)});
}
Value RectSetBottomRight(Vm& vm, const Value& self, const Args& args) {
  // Only width and height change, so the top-left corner stays put.
  Put(vm, self, "width", Num(vm, args[0], "x") - Num(vm, self, "x"));
  Put(vm, self, "height", Num(vm, args[0], "y") - Num(vm, self, "y"));
  return Value();
}
Value RectClone(Vm& vm, const Value& self, const Args&) { return NewRectangle(vm, ReadBox(vm, self)); }
// The test is half-open: with a box of (10,10,5,5), (10,10) is inside but (15,10) is not.
bool Inside(const Box& b, double x, double y) { return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h; }
Value RectContains(Vm& vm, const Value& self, const Args& args) {
  return Value::Boolean(Inside(ReadBox(vm, self), NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN)));
}
Value RectContainsPoint(Vm& vm, const Value& self, const Args& args) {
  return Value::Boolean(Inside(ReadBox(vm, self), Num(vm, args[0], "x"), Num(vm, args[0], "y")));
}
Value RectContainsRectangle(Vm& vm, const Value& self, const Args& args) {
  const Box a = ReadBox(vm, self), b = ReadBox(vm, args[0]);
  // Edges are inclusive here, so a rectangle that shares edges with `self`, or equals it, counts
  // as contained.
  return Value::Boolean(b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h);
}
Value RectEquals(Vm& vm, const Value& self, const Args& args) {
  if (!args[0].IsObject()) return Value::Boolean(false);
  const Box a = ReadBox(vm, self), b = ReadBox(vm, args[0]);
  return Value::Boolean(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h);
}
Value RectInflate(Vm& vm, const Value& self, const Args& args) {
  Box b = ReadBox(vm, self);
  const double dx = NumberArg(vm, args, 0, kNaN), dy = NumberArg(vm, args, 1, kNaN);
  // Inflating grows both sides: dx=2 moves x left by 2 and adds 4 to the width.
  WriteBox(vm, self, {b.x - dx, b.y - dy, b.w + 2 * dx, b.h + 2 * dy});
  return Value();
}
Value RectInflatePoint(Vm& vm, const Value& self, const Args& args) {
  // The point's x and y are passed on as the dx and dy of inflate.
  const Value d[2] = {Value::Number(Num(vm, args[0], "x")), Value::Number(Num(vm, args[0], "y"))};
  return RectInflate(vm, self, Args(d, 2));
}
Value RectIntersection(Vm& vm, const Value& self, const Args& args) {
  const Box a = ReadBox(vm, self), b = ReadBox(vm, args[0]);
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // No overlap, including rectangles that only touch along an edge, yields a new (0,0,0,0)
  // rectangle.
  if (x1 <= x0 || y1 <= y0) return NewRectangle(vm, {0, 0, 0, 0});
  return NewRectangle(vm, {x0, y0, x1 - x0, y1 - y0});
}
Value RectIntersects(Vm& vm, const Value& self, const Args& args) {
  const Box a = ReadBox(vm, self), b = ReadBox(vm, args[0]);
  // The strict comparisons mean rectangles that only touch along an edge do not intersect.
  return Value::Boolean(std::min(a.x + a.w, b.x + b.w) > std::max(a.x, b.x) &&
                        std::min(a.y + a.h, b.y + b.h) > std::max(a.y, b.y));
}
Value RectIsEmpty(Vm& vm, const Value& self, const Args&) { return Value::Boolean(Empty(ReadBox(vm, self))); }
Value RectOffset(Vm& vm, const Value& self, const Args& args) {
  Put(vm, self, "x", Num(vm, self, "x") + NumberArg(vm, args, 0, kNaN));
  Put(vm, self, "y", Num(vm, self, "y") + NumberArg(vm, args, 1, kNaN));
  return Value();
}
Value RectOffsetPoint(Vm& vm, const Value& self, const Args& args) {
  const Value d[2] = {Value::Number(Num(vm, args[0], "x")), Value::Number(Num(vm, args[0], "y"))};
  return RectOffset(vm, self, Args(d, 2));
}
Value RectSetEmpty(Vm& vm, const Value& self, const Args&) {
  WriteBox(vm, self, {0, 0, 0, 0});
  return Value();
}
Value RectUnion(Vm& vm, const Value& self, const Args& args) {
  const Box a = ReadBox(vm, self), b = ReadBox(vm, args[0]);
  // An empty operand is ignored and a copy of the other is returned; if both are empty, the result
  // copies the argument.
  if (Empty(a)) return NewRectangle(vm, b);
  if (Empty(b)) return NewRectangle(vm, a);
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return NewRectangle(vm, {x0, y0, x1 - x0, y1 - y0});
}
Value RectToString(Vm& vm, const Value& self, const Args&) {
  return Text(vm, Fields(vm, self, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}}));
}

// ---- Matrix ----

struct Affine {
  // Fields as TransformPoint applies them: x' = a·x + c·y + tx and y' = b·x + d·y + ty.
  double a, b, c, d, tx, ty;
};
Affine ReadAffine(Vm& vm, const Value& m) {
  return {Num(vm, m, "a"), Num(vm, m, "b"), Num(vm, m, "c"), Num(vm, m, "d"), Num(vm, m, "tx"), Num(vm, m, "ty")};
}
void WriteAffine(Vm& vm, const Value& m, const Affine& f) {
  Put(vm, m, "a", f.a);
  Put(vm, m, "b", f.b);
  Put(vm, m, "c", f.c);
  Put(vm, m, "d", f.d);
  Put(vm, m, "tx", f.tx);
  Put(vm, m, "ty", f.ty);
}
// `first` then `second`.
Affine Then(const Affine& first, const Affine& second) {
  // Translating by 5 (first = {1,0,0,1,5,0}) and then scaling by 2 (second = {2,0,0,2,0,0}) gives
  // tx = 10, because the first translation is scaled too.
  return {first.a * second.a + first.b * second.c,   first.a * second.b + first.b * second.d,
          first.c * second.a + first.d * second.c,   first.c * second.b + first.d * second.d,
          first.tx * second.a + first.ty * second.c + second.tx, first.tx * second.b + first.ty * second.d + second.ty};
}

Value MatrixConstruct(Vm& vm, Object* proto, const Args& args) {
  const Value m = Value::Obj(vm.heap().Make<Object>(proto));
  if (args.empty()) {
    // With no arguments the matrix is the identity; otherwise each missing entry takes its
    // identity value.
    WriteAffine(vm, m, {1, 0, 0, 1, 0, 0});
  } else {
    WriteAffine(vm, m, {NumberArg(vm, args, 0, 1), NumberArg(vm, args, 1, 0), NumberArg(vm, args, 2, 0),
                        NumberArg(vm, args, 3, 1), NumberArg(vm, args, 4, 0), NumberArg(vm, args, 5, 0)});
  }
  return m;
}
Value MatrixCall(Vm& vm, const Value&, const Args& args) { return New(vm, "Matrix", args.ToVector()); }
Value MatrixClone(Vm& vm, const Value& self, const Args&) {
  const Affine f = ReadAffine(vm, self);
  return New(vm, "Matrix", {Value::Number(f.a), Value::Number(f.b), Value::Number(f.c), Value::Number(f.d),
                            Value::Number(f.tx), Value::Number(f.ty)});
}
Value MatrixConcat(Vm& vm, const Value& self, const Args& args) {
  // The argument's transform is applied after the matrix's existing one.
  WriteAffine(vm, self, Then(ReadAffine(vm, self), ReadAffine(vm, args[0])));
  return Value();
}
Value MatrixIdentity(Vm& vm, const Value& self, const Args&) {
  WriteAffine(vm, self, {1, 0, 0, 1, 0, 0});
  return Value();
}
Value MatrixInvert(Vm& vm, const Value& self, const Args&) {
  const Affine f = ReadAffine(vm, self);
  const double det = f.a * f.d - f.b * f.c;
  // A singular matrix is reset to the identity instead of dividing by zero.
  if (det == 0) {
    WriteAffine(vm, self, {1, 0, 0, 1, 0, 0});
    return Value();
  }
  // For {2,0,0,2,10,0}, det is 4 and the result is {0.5,0,0,0.5,-5,0}, which maps (10,0) back to
  // (0,0).
  WriteAffine(vm, self, {f.d / det, -f.b / det, -f.c / det, f.a / det, (f.c * f.ty - f.d * f.tx) / det,
                         (f.b * f.tx - f.a * f.ty) / det});
  return Value();
}
Value MatrixRotate(Vm& vm, const Value& self, const Args& args) {
  const double q = NumberArg(vm, args, 0, kNaN), cs = std::cos(q), sn = std::sin(q);
  // The angle is in radians, and the rotation is applied after the existing transform.
  WriteAffine(vm, self, Then(ReadAffine(vm, self), {cs, sn, -sn, cs, 0, 0}));
  return Value();
}
Value MatrixScale(Vm& vm, const Value& self, const Args& args) {
  WriteAffine(vm, self, Then(ReadAffine(vm, self), {NumberArg(vm, args, 0, kNaN), 0, 0, NumberArg(vm, args, 1, kNaN), 0, 0}));
  return Value();
}
Value MatrixTranslate(Vm& vm, const Value& self, const Args& args) {
  WriteAffine(vm, self, Then(ReadAffine(vm, self), {1, 0, 0, 1, NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN)}));
  return Value();
}
Affine BoxMatrix(double sx, double sy, double rotation, double tx, double ty) {
  const double cs = std::cos(rotation), sn = std::sin(rotation);
  // The translation is stored as given, so it is not scaled or rotated.
  return {cs * sx, sn * sy, -sn * sx, cs * sy, tx, ty};
}
Value MatrixCreateBox(Vm& vm, const Value& self, const Args& args) {
  // Missing rotation and translation default to 0, while missing scales become NaN.
  WriteAffine(vm, self, BoxMatrix(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN), NumberArg(vm, args, 2, 0),
                            NumberArg(vm, args, 3, 0), NumberArg(vm, args, 4, 0)));
  return Value();
}
// The gradient square (32768 twips = 1638.4 pixels) fitted to a box.
Value MatrixCreateGradientBox(Vm& vm, const Value& self, const Args& args) {
  const double w = NumberArg(vm, args, 0, kNaN), h = NumberArg(vm, args, 1, kNaN);
  // Dividing by 1638.4 stretches the gradient square to w by h; adding w/2 and h/2 moves its
  // center to the box's center. For example, w=200 and h=100 give a≈0.122, tx=100 and ty=50.
  WriteAffine(vm, self, BoxMatrix(w / 1638.4, h / 1638.4, NumberArg(vm, args, 2, 0), NumberArg(vm, args, 3, 0) + w / 2,
                            NumberArg(vm, args, 4, 0) + h / 2));
  return Value();
}
Value MatrixTransformPoint(Vm& vm, const Value& self, const Args& args) {
  const Affine f = ReadAffine(vm, self);
  const double x = Num(vm, args[0], "x"), y = Num(vm, args[0], "y");
  return New(vm, "Point", {Value::Number(f.a * x + f.c * y + f.tx), Value::Number(f.b * x + f.d * y + f.ty)});
}
Value MatrixDeltaTransformPoint(Vm& vm, const Value& self, const Args& args) {
  const Affine f = ReadAffine(vm, self);
  const double x = Num(vm, args[0], "x"), y = Num(vm, args[0], "y");
  // The delta variant leaves out tx and ty, so it moves direction vectors without translating
  // them.
  return New(vm, "Point", {Value::Number(f.a * x + f.c * y), Value::Number(f.b * x + f.d * y)});
}
Value MatrixToString(Vm& vm, const Value& self, const Args&) {
  return Text(vm, Fields(vm, self, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}}));
}

// ---- ColorTransform ----

constexpr const char* kColorFields[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                         "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

Value ColorTransformConstruct(Vm& vm, Object* proto, const Args& args) {
  const Value t = Value::Obj(vm.heap().Make<Object>(proto));
  // The first four fields are multipliers and default to 1; the four offsets default to 0.
  for (std::uint32_t i = 0; i < 8; ++i) Put(vm, t, kColorFields[i], NumberArg(vm, args, i, i < 4 ? 1 : 0));
  return t;
}
Value ColorTransformCall(Vm& vm, const Value&, const Args& args) { return New(vm, "ColorTransform", args.ToVector()); }
Value ColorTransformRgb(Vm& vm, const Value& self, const Args&) {
  // Each offset is wrapped to int32 and masked to its low byte, so 256 reads as 0 and -1 reads as
  // 255.
  auto channel = [&](const char* name) { return static_cast<std::uint32_t>(DoubleToInt32(Num(vm, self, name))) & 0xFF; };
  // The three bytes are packed as 0xRRGGBB.
  return Value::Number((channel("redOffset") << 16) | (channel("greenOffset") << 8) | channel("blueOffset"));
}
Value ColorTransformSetRgb(Vm& vm, const Value& self, const Args& args) {
  const auto rgb = static_cast<std::uint32_t>(vm.ToInt32(args[0]));
  // Zeroing the red, green and blue multipliers makes the colour come entirely from the offsets;
  // the alpha fields are left unchanged.
  for (int i = 0; i < 3; ++i) Put(vm, self, kColorFields[i], 0);
  // For example, 0x336699 gives offsets of 51, 102 and 153.
  Put(vm, self, "redOffset", (rgb >> 16) & 0xFF);
  Put(vm, self, "greenOffset", (rgb >> 8) & 0xFF);
  Put(vm, self, "blueOffset", rgb & 0xFF);
  return Value();
}
// concat(second): the result applies `second` first, then this transform.
Value ColorTransformConcat(Vm& vm, const Value& self, const Args& args) {
  for (int i = 0; i < 4; ++i) {
    // The old multiplier is saved before it is overwritten, because the new offset needs it. With
    // red multiplier 2 and offset 10, and an argument with multiplier 0.5 and offset 4, the result
    // is offset 18 and multiplier 1.
    const double mult = Num(vm, self, kColorFields[i]);
    Put(vm, self, kColorFields[i + 4], Num(vm, self, kColorFields[i + 4]) + mult * Num(vm, args[0], kColorFields[i + 4]));
    Put(vm, self, kColorFields[i], mult * Num(vm, args[0], kColorFields[i]));
  }
  return Value();
}
Value ColorTransformToString(Vm& vm, const Value& self, const Args&) {
  return Text(vm, Fields(vm, self, {{"redMultiplier", "redMultiplier"}, {"greenMultiplier", "greenMultiplier"},
                                    {"blueMultiplier", "blueMultiplier"}, {"alphaMultiplier", "alphaMultiplier"},
                                    {"redOffset", "redOffset"}, {"greenOffset", "greenOffset"},
                                    {"blueOffset", "blueOffset"}, {"alphaOffset", "alphaOffset"}}));
}

}  // namespace

// Converts a script Rectangle into plain values for native code by reading its properties through
// ToNumber.
RectangleValues ReadRectangle(Vm& vm, const Value& rectangle) {
  const Box b = ReadBox(vm, rectangle);
  return {b.x, b.y, b.w, b.h};
}

// The rectangle is built through the current flash.geom.Rectangle class, as a script's `new` would
// build it.
Value MakeRectangle(Vm& vm, const RectangleValues& r) { return NewRectangle(vm, {r.x, r.y, r.width, r.height}); }

Object* Package(Vm& vm, Object* parent, std::string_view name) {
  const Value existing = vm.GetMember(Value::Obj(parent), name);
  // An existing object under the name is reused, so repeated installers share one package;
  // otherwise a new object is made and defined there.
  if (Object* o = existing.AsObject()) return o;
  Object* package = vm.NewObject();
  vm.Define(parent, name, Value::Obj(package));
  return package;
}

void InstallGeomBuiltins(Vm& vm) {
  Object* geom = Package(vm, Package(vm, vm.Global(), "flash"), "geom");

  Object* point = vm.NewObject();
  // The class function is kept so the static methods distance, interpolate and polar go on it
  // rather than on the prototype.
  FunctionObject* pointClass = vm.DefineClass(geom, "Point", PointCall, PointConstruct, point);
  // Passing nullptr as the setter leaves length with only a getter.
  vm.DefineAccessor(point, "length", PointLength, nullptr);
  vm.DefineNative(point, "add", PointAdd);
  vm.DefineNative(point, "subtract", PointSubtract);
  vm.DefineNative(point, "clone", PointClone);
  vm.DefineNative(point, "equals", PointEquals);
  vm.DefineNative(point, "normalize", PointNormalize);
  vm.DefineNative(point, "offset", PointOffset);
  vm.DefineNative(point, "toString", PointToString);
  vm.DefineNative(pointClass, "distance", PointDistance);
  vm.DefineNative(pointClass, "interpolate", PointInterpolate);
  vm.DefineNative(pointClass, "polar", PointPolar);

  Object* rect = vm.NewObject();
  vm.DefineClass(geom, "Rectangle", RectangleCall, RectangleConstruct, rect);
  // The edge accessors are computed from x, y, width and height on each read, and each write
  // updates those properties.
  vm.DefineAccessor(rect, "left", RectLeft, RectSetLeft);
  vm.DefineAccessor(rect, "top", RectTop, RectSetTop);
  vm.DefineAccessor(rect, "right", RectRight, RectSetRight);
  vm.DefineAccessor(rect, "bottom", RectBottom, RectSetBottom);
  vm.DefineAccessor(rect, "size", RectSize, RectSetSize);
  vm.DefineAccessor(rect, "topLeft", RectTopLeft, RectSetTopLeft);
  vm.DefineAccessor(rect, "bottomRight", RectBottomRight, RectSetBottomRight);
  vm.DefineNative(rect, "clone", RectClone);
  vm.DefineNative(rect, "contains", RectContains);
  vm.DefineNative(rect, "containsPoint", RectContainsPoint);
  vm.DefineNative(rect, "containsRectangle", RectContainsRectangle);
  vm.DefineNative(rect, "equals", RectEquals);
  vm.DefineNative(rect, "inflate", RectInflate);
  vm.DefineNative(rect, "inflatePoint", RectInflatePoint);
  vm.DefineNative(rect, "intersection", RectIntersection);
  vm.DefineNative(rect, "intersects", RectIntersects);
  vm.DefineNative(rect, "isEmpty", RectIsEmpty);
  vm.DefineNative(rect, "offset", RectOffset);
  vm.DefineNative(rect, "offsetPoint", RectOffsetPoint);
  vm.DefineNative(rect, "setEmpty", RectSetEmpty);
  vm.DefineNative(rect, "union", RectUnion);
  vm.DefineNative(rect, "toString", RectToString);

  Object* matrix = vm.NewObject();
  vm.DefineClass(geom, "Matrix", MatrixCall, MatrixConstruct, matrix);
  vm.DefineNative(matrix, "clone", MatrixClone);
  vm.DefineNative(matrix, "concat", MatrixConcat);
  vm.DefineNative(matrix, "identity", MatrixIdentity);
  vm.DefineNative(matrix, "invert", MatrixInvert);
  vm.DefineNative(matrix, "rotate", MatrixRotate);
  vm.DefineNative(matrix, "scale", MatrixScale);
  vm.DefineNative(matrix, "translate", MatrixTranslate);
  vm.DefineNative(matrix, "createBox", MatrixCreateBox);
  vm.DefineNative(matrix, "createGradientBox", MatrixCreateGradientBox);
  vm.DefineNative(matrix, "transformPoint", MatrixTransformPoint);
  vm.DefineNative(matrix, "deltaTransformPoint", MatrixDeltaTransformPoint);
  vm.DefineNative(matrix, "toString", MatrixToString);

  Object* color = vm.NewObject();
  vm.DefineClass(geom, "ColorTransform", ColorTransformCall, ColorTransformConstruct, color);
  vm.DefineAccessor(color, "rgb", ColorTransformRgb, ColorTransformSetRgb);
  vm.DefineNative(color, "concat", ColorTransformConcat);
  vm.DefineNative(color, "toString", ColorTransformToString);
}

}  // namespace engine::avm1
