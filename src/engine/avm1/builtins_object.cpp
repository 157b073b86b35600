// Object and Function.

#include <cmath>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

// Only a missing argument takes the fallback. An explicit undefined still goes through ToNumber.
double NumberArg(Vm& vm, const Args& args, std::uint32_t i, double fallback) {
  return i < args.size() ? vm.ToNumber(args[i]) : fallback;
}

// A missing, undefined or NaN argument takes the fallback. Any other value is truncated toward
// zero, so 2.9 gives 2 and -1.5 gives -1.
double IntegerArg(Vm& vm, const Args& args, std::uint32_t i, double fallback) {
  if (i >= args.size() || args[i].IsUndefined()) return fallback;
  const double n = vm.ToNumber(args[i]);
  return std::isnan(n) ? fallback : std::trunc(n);
}

namespace {

// When Object is called as a function, a missing or nullish argument gives a fresh object from
// NewObject. Anything else is converted by ToObject.
Value ObjectCall(Vm& vm, const Value&, const Args& args) {
  if (args.empty() || args[0].IsNullish()) return Value::Obj(vm.NewObject());
  return Value::Obj(vm.ToObject(args[0]));
}

// When Object is used as a constructor, a non-nullish argument is converted and returned in place
// of a new instance. Only a missing or nullish argument builds a new object with the prototype
// passed in.
Value ObjectConstruct(Vm& vm, Object* proto, const Args& args) {
  if (!args.empty() && !args[0].IsNullish()) return Value::Obj(vm.ToObject(args[0]));
  return Value::Obj(vm.heap().Make<Object>(proto));
}

// The result is the same whatever self is.
Value ObjectToString(Vm& vm, const Value&, const Args&) { return Value::Str(vm.Atom("[object Object]")); }

Value ObjectValueOf(Vm&, const Value& self, const Args&) { return self; }

Value HasOwnProperty(Vm& vm, const Value& self, const Args& args) {
  Object* o = self.AsObject();
  if (!o || args.empty()) return Value::Boolean(false);
  // The name goes through ToString, Atom and Key, so a number and its string form look up the same
  // entry.
  String* key = vm.Key(vm.Atom(vm.ToString(args[0])));
  Value ignored;
  // Objects with hooks are asked first. A name that GetSpecial serves therefore counts as own even
  // when no property is stored for it.
  if (o->HasHooks() && o->GetSpecial(vm, key, ignored)) return Value::Boolean(true);
  return Value::Boolean(o->Properties().Find(key) != nullptr);
}

Value IsPropertyEnumerable(Vm& vm, const Value& self, const Args& args) {
  Object* o = self.AsObject();
  if (!o || args.empty()) return Value::Boolean(false);
  // Only stored properties are checked. A name served only by hooks gives false here, and so does
  // a stored property flagged kDontEnum.
  const Property* p = o->Properties().Find(vm.Key(vm.Atom(vm.ToString(args[0]))));
  return Value::Boolean(p && !(p->flags & kDontEnum));
}

Value IsPrototypeOf(Vm&, const Value& self, const Args& args) {
  Object* o = self.AsObject();
  Object* other = args[0].AsObject();
  if (!o || !other) return Value::Boolean(false);
  // The walk starts at other's prototype, so an object is never reported as its own prototype. It
  // stops after kMaxPrototypeChain steps, so a cyclic chain ends with false.
  int depth = 0;
  for (Object* p = other->Proto(); p && depth < kMaxPrototypeChain; p = p->Proto(), ++depth)
    if (p == o) return Value::Boolean(true);
  return Value::Boolean(false);
}

// addProperty(name, getter, setter): a virtual property; the setter may be null.
Value AddProperty(Vm& vm, const Value& self, const Args& args) {
  // The call fails with false on a non-object self, fewer than two arguments, an empty name or a
  // getter that cannot be called.
  Object* o = self.AsObject();
  if (!o || args.size() < 2) return Value::Boolean(false);
  String* name = vm.Atom(vm.ToString(args[0]));
  if (name->empty() || !vm.IsCallable(args[1])) return Value::Boolean(false);
  // The setter is a function, or null (or left out) for a read-only property.
  Object* setter = vm.IsCallable(args[2]) ? args[2].object() : nullptr;
  if (!setter && !args[2].IsNullish()) return Value::Boolean(false);
  String* key = vm.Key(name);
  // An existing property is reused and keeps its flags. Its stored value is cleared below so that
  // only the accessors answer. A new property is added with no flags.
  Property* p = o->Properties().Find(key);
  if (!p) p = &o->Properties().Add(key, name, Value(), 0);
  p->value = Value();
  p->getter = args[1].object();
  p->setter = setter;
  // The VM is told that accessor properties exist only after the property is fully set up.
  vm.NoteAccessors();
  return Value::Boolean(true);
}

// watch(name, callback[, data])
Value WatchMethod(Vm& vm, const Value& self, const Args& args) {
  Object* o = self.AsObject();
  if (!o || args.size() < 2 || !vm.IsCallable(args[1])) return Value::Boolean(false);
  // The optional third argument is handed to Watch along with the callback.
  vm.Watch(o, vm.Atom(vm.ToString(args[0])), args[1], args[2]);
  return Value::Boolean(true);
}

Value UnwatchMethod(Vm& vm, const Value& self, const Args& args) {
  Object* o = self.AsObject();
  return Value::Boolean(o && vm.Unwatch(o, vm.Atom(vm.ToString(args[0]))));
}

Value RegisterClass(Vm& vm, const Value&, const Args& args) {
  if (args.size() < 2) return Value::Boolean(false);
  // True is returned whenever two arguments are given, even when the second is not an object.
  vm.RegisterClass(vm.ToStdString(args[0]), args[1].AsObject());
  return Value::Boolean(true);
}

// Calling Function itself yields undefined. Function is defined with no construct handler.
Value FunctionCall(Vm&, const Value&, const Args&) { return Value(); }

Value FunctionToString(Vm& vm, const Value&, const Args&) { return Value::Str(vm.Atom("[type Function]")); }

// f.call(thisObject, arguments...)
Value CallMethod(Vm& vm, const Value& self, const Args& args) {
  // The first argument becomes the this value. The remaining arguments are copied in order as the
  // call's arguments.
  std::vector<Value> rest;
  for (std::uint32_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
  return vm.Call(self, args[0], rest);
}

// f.apply(thisObject, argumentArray)
Value ApplyMethod(Vm& vm, const Value& self, const Args& args) {
  std::vector<Value> list;
  if (Object* array = args[1].AsObject()) {
    // The length is read through GetMember, so any object with a length member works. NaN becomes
    // 0 and the value is clamped to 0..kMaxArrayLength. The uint32 cast below truncates, so a
    // length of 2.7 passes two elements.
    const double length = vm.ToNumber(vm.GetMember(args[1], vm.names().length));
    const double n = std::isnan(length) ? 0 : std::clamp(length, 0.0, static_cast<double>(kMaxArrayLength));
    // The element count is charged before any element is read.
    vm.ChargeElements(static_cast<std::uint64_t>(n));
    // Real arrays are read directly with At. Other objects are read through GetMember with the
    // names "0", "1" and so on.
    if (array->Class() == ObjectClass::kArray) {
      auto* a = static_cast<ArrayObject*>(array);
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) list.push_back(a->At(i));
    } else {
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i)
        list.push_back(vm.GetMember(args[1], vm.Atom(std::to_string(i))));
    }
  }
  // A second argument that is not an object leaves the list empty, so the function is called with
  // no arguments.
  return vm.Call(self, args[0], list);
}

}  // namespace

// protos.object and protos.function must already exist. They are reused as the prototypes, not
// created here.
void InstallObjectBuiltins(Vm& vm, Vm::Prototypes& protos) {
  Object* global = vm.Global();
  Object* objectProto = protos.object;
  FunctionObject* objectClass = vm.DefineClass(global, "Object", ObjectCall, ObjectConstruct, objectProto);
  vm.DefineNative(objectProto, "toString", ObjectToString);
  vm.DefineNative(objectProto, "valueOf", ObjectValueOf);
  vm.DefineNative(objectProto, "hasOwnProperty", HasOwnProperty);
  vm.DefineNative(objectProto, "isPropertyEnumerable", IsPropertyEnumerable);
  vm.DefineNative(objectProto, "isPrototypeOf", IsPrototypeOf);
  vm.DefineNative(objectProto, "addProperty", AddProperty);
  vm.DefineNative(objectProto, "watch", WatchMethod);
  vm.DefineNative(objectProto, "unwatch", UnwatchMethod);
  // registerClass is placed on the Object constructor, not on its prototype.
  vm.DefineNative(objectClass, "registerClass", RegisterClass);

  Object* functionProto = protos.function;
  vm.DefineClass(global, "Function", FunctionCall, nullptr, functionProto);
  vm.DefineNative(functionProto, "call", CallMethod);
  vm.DefineNative(functionProto, "apply", ApplyMethod);
  vm.DefineNative(functionProto, "toString", FunctionToString);
}

}  // namespace engine::avm1
