// Conversions between value types, by the rules of the movie's version.

#include <cmath>
#include <limits>

#include "engine/avm1/conversions.h"
#include "engine/avm1/vm.h"

namespace engine::avm1 {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Undefined becomes NaN from SWF 7 and 0 before it, so undefined converts to 1 after adding 1 in
// SWF 6. Strings follow StringToNumber's rules for the version, and objects go through ToPrimitive
// with the number hint.
double Vm::ToNumber(const Value& v) {
  switch (v.type()) {
    case Type::kUndefined: return version_ >= 7 ? kNaN : 0.0;
    case Type::kNull: return 0.0;
    case Type::kBoolean: return v.boolean() ? 1.0 : 0.0;
    case Type::kNumber: return v.number();
    case Type::kString: return StringToNumber(v.string()->view(), version_);
    case Type::kObject: {
      const Value p = ToPrimitive(v, Hint::kNumber);
      return p.IsObject() ? kNaN : ToNumber(p);
    }
  }
  return kNaN;
}

// Constants come from the shared Names atoms, so only numbers allocate; NewString charges that
// allocation to the instruction budget. Undefined reads as "undefined" from SWF 7 and as the empty
// string before it.
String* Vm::ToString(const Value& v) {
  switch (v.type()) {
    case Type::kUndefined: return version_ >= 7 ? names_.undefined : names_.empty;
    case Type::kNull: return names_.null;
    case Type::kBoolean: return v.boolean() ? names_.trueName : names_.falseName;
    case Type::kNumber: return NewString(NumberToString(v.number()));
    case Type::kString: return v.string();
    case Type::kObject: {
      // An object's valueOf or toString may run script here; a ScriptThrow from it passes through
      // to the caller.
      const Value p = ToPrimitive(v, Hint::kString);
      return p.IsString() ? p.string() : ToString(p);
    }
  }
  return names_.empty;
}

bool Vm::ToBoolean(const Value& v) {
  switch (v.type()) {
    case Type::kUndefined:
    case Type::kNull: return false;
    case Type::kBoolean: return v.boolean();
    // NaN counts as false, like 0.
    case Type::kNumber: return v.number() != 0 && !std::isnan(v.number());
    case Type::kString:
      // Before SWF 7 a string is true when it reads as a non-zero number.
      if (version_ >= 7) return !v.string()->empty();
      {
        // So "0" is false, "1" is true, and a string that reads as NaN is false.
        const double n = StringToNumber(v.string()->view(), version_);
        return n != 0 && !std::isnan(n);
      }
    case Type::kObject: return true;
  }
  return false;
}

// A number skips the ToNumber dispatch; both paths end in DoubleToInt32.
std::int32_t Vm::ToInt32(const Value& v) { return v.IsNumber() ? DoubleToInt32(v.number()) : DoubleToInt32(ToNumber(v)); }

Value Vm::ToPrimitive(const Value& v, Hint hint) {
  Object* o = v.AsObject();
  if (!o) return v;
  // Display objects never consult valueOf or toString: they convert to their target path, or to
  // the empty string once off the stage.
  if (o->Class() == ObjectClass::kStage) {
    auto* stage = static_cast<StageObject*>(o);
    return Value::Str(NewString(stage->OnStage() ? stage->TargetPath() : std::string()));
  }
  // With no hint, a Date tries toString first and every other object tries valueOf first.
  if (hint == Hint::kDefault) hint = o->Class() == ObjectClass::kDate ? Hint::kString : Hint::kNumber;
  String* order[2] = {names_.valueOf, names_.toString};
  if (hint == Hint::kString) std::swap(order[0], order[1]);
  // A method that is missing, not callable, or returns an object is passed over, and the other one
  // is tried.
  for (String* name : order) {
    const Value method = GetKeyed(v, Key(name));
    if (!IsCallable(method)) continue;
    const Value r = Call(method, v, Args());
    if (!r.IsObject()) return r;
  }
  // When neither method gives a primitive, fixed text is returned and no more script runs.
  return Value::Str(Atom(o->Class() == ObjectClass::kFunction ? "[type Function]" : "[object Object]"));
}

Object* Vm::ToObject(const Value& v) {
  switch (v.type()) {
    case Type::kUndefined:
    case Type::kNull: return nullptr;
    // Each call wraps a primitive in a new object, so two conversions of the same value give two
    // distinct objects.
    case Type::kBoolean: return heap_.Make<PrimitiveObject>(protos_.boolean, ObjectClass::kBoolean, v);
    case Type::kNumber: return heap_.Make<PrimitiveObject>(protos_.number, ObjectClass::kNumber, v);
    case Type::kString: return heap_.Make<PrimitiveObject>(protos_.string, ObjectClass::kString, v);
    case Type::kObject: return v.object();
  }
  return nullptr;
}

String* Vm::TypeOf(const Value& v) {
  const char* name = "undefined";
  switch (v.type()) {
    case Type::kUndefined: break;
    case Type::kNull: name = "null"; break;
    case Type::kBoolean: name = "boolean"; break;
    case Type::kNumber: name = "number"; break;
    case Type::kString: name = "string"; break;
    case Type::kObject: {
      Object* o = v.object();
      // Only stage objects that are movie clips report "movieclip"; other display objects report
      // "object".
      if (o->Class() == ObjectClass::kFunction) name = "function";
      else if (o->Class() == ObjectClass::kStage && static_cast<StageObject*>(o)->IsMovieClip()) name = "movieclip";
      else name = "object";
      break;
    }
  }
  // The result is an atom, so repeated typeof calls share one string.
  return Atom(name);
}

bool Vm::StrictEquals(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::kUndefined:
    case Type::kNull: return true;
    case Type::kBoolean: return a.boolean() == b.boolean();
    // A plain double comparison: NaN never equals itself, and 0 equals -0.
    case Type::kNumber: return a.number() == b.number();
    // Atoms compare by pointer first; strings built separately fall back to comparing text.
    case Type::kString: return a.string() == b.string() || a.string()->text() == b.string()->text();
    case Type::kObject: return a.object() == b.object();
  }
  return false;
}

bool Vm::LooseEquals(const Value& a, const Value& b) {
  if (a.type() == b.type()) return StrictEquals(a, b);
  // Undefined and null equal each other and nothing else, so null == 0 is false.
  if (a.IsNullish() || b.IsNullish()) return a.IsNullish() && b.IsNullish();
  if (a.IsNumber() && b.IsString()) return a.number() == ToNumber(b);
  if (a.IsString() && b.IsNumber()) return ToNumber(a) == b.number();
  // A boolean becomes 1 or 0 and the comparison starts over: true == "1" becomes 1 == "1", which
  // compares ToNumber("1") with 1.
  if (a.IsBoolean()) return LooseEquals(Value::Number(a.boolean() ? 1 : 0), b);
  if (b.IsBoolean()) return LooseEquals(a, Value::Number(b.boolean() ? 1 : 0));
  if (a.IsObject() && !b.IsObject()) {
    // The object converts with the default hint (string for a Date, number otherwise), and its
    // primitive is compared again.
    const Value p = ToPrimitive(a, Hint::kDefault);
    return !p.IsObject() && LooseEquals(p, b);
  }
  if (b.IsObject() && !a.IsObject()) {
    const Value p = ToPrimitive(b, Hint::kDefault);
    return !p.IsObject() && LooseEquals(a, p);
  }
  return false;
}

}  // namespace engine::avm1
