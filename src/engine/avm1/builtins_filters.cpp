// flash.filters: the filter classes as property bags with their defaults
// and clone(). The display side reads the properties when a clip's
// `filters` is set (it draws the filters the engine knows).

#include <cmath>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// A property and its default: a number, a boolean, a string, or an array
// of numbers.
struct Field {
  // Property name that Construct sets on each new filter instance and that Clone reads back.
  const char* name;
  // The kind selects which member holds the default: `number` for numbers and for booleans (stored
  // as 1.0 or 0.0), `text` for strings, `array` for number lists.
  enum class Kind { kNumber, kBoolean, kString, kArray } kind;
  double number = 0;
  const char* text = "";
  std::vector<double> array = {};
};

// Each helper aggregate-initializes a Field in declaration order; Bool encodes its flag as 1.0 or
// 0.0, and DefaultValue turns that back into a boolean with `number != 0`.
Field Num(const char* name, double v) { return {name, Field::Kind::kNumber, v}; }
Field Bool(const char* name, bool v) { return {name, Field::Kind::kBoolean, v ? 1.0 : 0.0}; }
Field Str(const char* name, const char* v) { return {name, Field::Kind::kString, 0, v}; }
Field List(const char* name, std::vector<double> v) { return {name, Field::Kind::kArray, 0, "", std::move(v)}; }

struct FilterClass {
  const char* name;
  // Each field's index is the constructor argument position Construct reads, so for BlurFilter
  // args[1] sets blurY.
  std::vector<Field> fields;  // in constructor order
};

// The table is a function-local static built on the first call, so the FilterClass pointers
// ClassOf returns stay valid for the rest of the program.
const std::vector<FilterClass>& Classes() {
  static const std::vector<FilterClass> classes = {
      {"BlurFilter", {Num("blurX", 4), Num("blurY", 4), Num("quality", 1)}},
      {"DropShadowFilter",
       {Num("distance", 4), Num("angle", 45), Num("color", 0), Num("alpha", 1), Num("blurX", 4), Num("blurY", 4),
        Num("strength", 1), Num("quality", 1), Bool("inner", false), Bool("knockout", false),
        Bool("hideObject", false)}},
      {"GlowFilter",
       {Num("color", 0xFF0000), Num("alpha", 1), Num("blurX", 6), Num("blurY", 6), Num("strength", 2),
        Num("quality", 1), Bool("inner", false), Bool("knockout", false)}},
      {"BevelFilter",
       {Num("distance", 4), Num("angle", 45), Num("highlightColor", 0xFFFFFF), Num("highlightAlpha", 1),
        Num("shadowColor", 0), Num("shadowAlpha", 1), Num("blurX", 4), Num("blurY", 4), Num("strength", 1),
        Num("quality", 1), Str("type", "inner"), Bool("knockout", false)}},
      {"ColorMatrixFilter",
       {List("matrix", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0})}},
      {"ConvolutionFilter",
       {Num("matrixX", 0), Num("matrixY", 0), List("matrix", {}), Num("divisor", 1), Num("bias", 0),
        Bool("preserveAlpha", true), Bool("clamp", true), Num("color", 0), Num("alpha", 0)}},
      {"GradientGlowFilter",
       {Num("distance", 4), Num("angle", 45), List("colors", {}), List("alphas", {}), List("ratios", {}),
        Num("blurX", 4), Num("blurY", 4), Num("strength", 1), Num("quality", 1), Str("type", "inner"),
        Bool("knockout", false)}},
      {"GradientBevelFilter",
       {Num("distance", 4), Num("angle", 45), List("colors", {}), List("alphas", {}), List("ratios", {}),
        Num("blurX", 4), Num("blurY", 4), Num("strength", 1), Num("quality", 1), Str("type", "inner"),
        Bool("knockout", false)}},
  };
  return classes;
}

// The filter class an object's prototype chain leads to.
const FilterClass* ClassOf(Vm& vm, Object* proto) {
  // The depth counter caps the walk at kMaxPrototypeChain links, so the loop ends even if a chain
  // never reaches null.
  int depth = 0;
  // At each link every registered prototype is compared, so an object whose chain passes through,
  // say, GlowFilter's prototype resolves to GlowFilter, and the nearest match wins.
  for (Object* p = proto; p && depth < kMaxPrototypeChain; p = p->Proto(), ++depth)
    for (const FilterClass& c : Classes())
      if (vm.BuiltinPrototype(c.name) == p) return &c;
  // No match covers plain objects and BitmapFilter itself; Construct then builds a bare object and
  // Clone returns undefined.
  return nullptr;
}

// An array value copied element by element (filters keep their own copies).
Value CopyArray(Vm& vm, const Value& v) {
  Object* o = v.AsObject();
  // A value that is not an array becomes a fresh empty array rather than an error.
  if (!o || o->Class() != ObjectClass::kArray) return Value::Obj(vm.NewArray());
  auto* source = static_cast<ArrayObject*>(o);
  // The source length is charged to the VM before any element is copied.
  vm.ChargeElements(source->Length());
  ArrayObject* copy = vm.NewArray();
  // Every element goes through ToNumber, so a source of ["1", true] copies as [1, 1].
  for (std::uint32_t i = 0; i < source->Length(); ++i) copy->Push(Value::Number(vm.ToNumber(source->At(i))));
  return Value::Obj(copy);
}

Value DefaultValue(Vm& vm, const Field& f) {
  switch (f.kind) {
    case Field::Kind::kNumber: return Value::Number(f.number);
    case Field::Kind::kBoolean: return Value::Boolean(f.number != 0);
    case Field::Kind::kString: return Value::Str(vm.Atom(f.text));
    // A new array is built on each call, so instances never share a default array and editing one
    // filter's matrix leaves the others alone.
    case Field::Kind::kArray: {
      ArrayObject* a = vm.NewArray();
      for (double d : f.array) a->Push(Value::Number(d));
      return Value::Obj(a);
    }
  }
  return Value();
}

Value Coerce(Vm& vm, const Field& f, const Value& v) {
  switch (f.kind) {
    case Field::Kind::kNumber: return Value::Number(vm.ToNumber(v));
    case Field::Kind::kBoolean: return Value::Boolean(vm.ToBoolean(v));
    case Field::Kind::kString: return Value::Str(vm.ToString(v));
    case Field::Kind::kArray: return CopyArray(vm, v);
  }
  return v;
}

Value Construct(Vm& vm, Object* proto, const Args& args) {
  Object* filter = vm.heap().Make<Object>(proto);
  if (const FilterClass* c = ClassOf(vm, proto)) {
    for (std::uint32_t i = 0; i < c->fields.size(); ++i) {
      const Field& f = c->fields[i];
      // An explicit undefined counts as missing, so `new BlurFilter(undefined, 8)` gives blurX 4
      // and blurY 8; arguments beyond the field count are ignored.
      const Value v = i < args.size() && !args[i].IsUndefined() ? Coerce(vm, f, args[i]) : DefaultValue(vm, f);
      vm.SetMember(Value::Obj(filter), f.name, v);
    }
  }
  return Value::Obj(filter);
}

// Calling a filter class without `new` returns undefined.
Value Call(Vm&, const Value&, const Args&) { return Value(); }

Value Clone(Vm& vm, const Value& self, const Args&) {
  Object* o = self.AsObject();
  const FilterClass* c = o ? ClassOf(vm, o->Proto()) : nullptr;
  if (!c) return Value();
  std::vector<Value> args;
  // The current property values become constructor arguments, so script changes carry over, and
  // array fields pass through CopyArray, so the clone gets its own arrays.
  for (const Field& f : c->fields) args.push_back(vm.GetMember(self, f.name));
  return Construct(vm, o->Proto(), Args(args));
}

}  // namespace

// Lets the display side map a filter object to its class name; nullptr means the object is not a
// known filter.
const char* FilterClassName(Vm& vm, Object* filter) {
  const FilterClass* c = filter ? ClassOf(vm, filter->Proto()) : nullptr;
  return c ? c->name : nullptr;
}

void InstallFilterBuiltins(Vm& vm) {
  // Package reuses flash and flash.filters when they already exist and creates them otherwise.
  Object* filters = Package(vm, Package(vm, vm.Global(), "flash"), "filters");
  Object* base = vm.NewObject();
  // BitmapFilter gets no constructor; its prototype `base` is the parent of every filter
  // prototype, so clone is inherited by all of them.
  vm.DefineClass(filters, "BitmapFilter", Call, nullptr, base);
  vm.DefineNative(base, "clone", Clone);
  for (const FilterClass& c : Classes()) {
    Object* proto = vm.heap().Make<Object>(base);
    vm.DefineClass(filters, c.name, Call, Construct, proto);
    // Registration is what lets BuiltinPrototype(c.name) find this prototype in ClassOf; without
    // it, construction would yield empty objects and clone would return undefined.
    vm.RegisterPrototype(c.name, proto);
  }
}

}  // namespace engine::avm1
