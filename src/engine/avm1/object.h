#pragma once

// Script objects: a prototype link and a table of named properties with
// attributes, kept in the order they were added (enumeration order).
// Built-in kinds (arrays, functions, display objects) add virtual
// properties through the hooks.

#include <cstdint>
#include <vector>

#include "engine/avm1/heap.h"
#include "engine/avm1/value.h"

namespace engine::avm1 {

class Vm;

// Property attributes, with the bit values scripts pass to ASSetPropFlags.
enum PropertyFlag : std::uint8_t {
  kDontEnum = 1,
  kDontDelete = 2,
  kReadOnly = 4,
};

struct Property {
  String* key = nullptr;   // the atom it is found by (case-folded before SWF 7)
  String* name = nullptr;  // the atom it was created with (enumeration shows it)
  Value value;
  Object* getter = nullptr;  // addProperty: both null for a plain value
  Object* setter = nullptr;
  std::uint8_t flags = 0;
  bool IsAccessor() const { return getter || setter; }
};

// Properties by key, in insertion order. Small tables are searched
// linearly; larger ones keep an open-addressing index.
class PropertyMap {
 public:
  Property* Find(String* key);
  const Property* Find(String* key) const { return const_cast<PropertyMap*>(this)->Find(key); }
  Property& Add(String* key, String* name, const Value& value, std::uint8_t flags);
  bool Remove(String* key);
  std::size_t size() const { return entries_.size(); }
  std::vector<Property>& entries() { return entries_; }
  const std::vector<Property>& entries() const { return entries_; }
  void Trace(Tracer& tracer) const;

 private:
  static constexpr std::size_t kLinearLimit = 8;
  void Rebuild();
  void Insert(std::uint32_t entry);

  std::vector<Property> entries_;
  std::vector<std::uint32_t> index_;  // entry + 1, 0 = empty slot
};

enum class ObjectClass : std::uint8_t {
  kObject,
  kActivation,  // a function call's locals
  kFunction,
  kArray,
  kString,      // boxed primitives
  kNumber,
  kBoolean,
  kDate,
  kError,
  kSuper,
  kStage,       // a display object (movie clip, text field, button)
  kHost,        // other objects whose state lives outside the interpreter
};

class Object : public Cell {
 public:
  explicit Object(Object* proto, ObjectClass cls = ObjectClass::kObject) : proto_(proto), class_(cls) {}

  ObjectClass Class() const { return class_; }
  Object* Proto() const { return proto_; }
  void SetProto(Object* proto) { proto_ = proto; }
  PropertyMap& Properties() { return properties_; }
  const PropertyMap& Properties() const { return properties_; }

  // Hooks for built-in kinds, asked only when HasHooks(): virtual own
  // properties found before the table (GetSpecial) and after it
  // (GetFallback); SetSpecial returns true when it took the value.
  bool HasHooks() const { return hooks_; }
  virtual bool GetSpecial(Vm&, String* /*key*/, Value& /*out*/) { return false; }
  virtual bool GetFallback(Vm&, String* /*key*/, Value& /*out*/) { return false; }
  virtual bool SetSpecial(Vm&, String* /*key*/, const Value&) { return false; }
  virtual bool DeleteSpecial(Vm&, String* /*key*/, bool& /*deleted*/) { return false; }
  // Names of the virtual properties that enumerate (in order).
  virtual void EnumerateSpecial(Vm&, std::vector<String*>& /*names*/) {}

  void Trace(Tracer& tracer) override;

 protected:
  bool hooks_ = false;

 private:
  Object* proto_;
  ObjectClass class_;
  PropertyMap properties_;
};

// One link of a scope chain: variables resolve through `object`, then
// through the rest of the chain.
class Scope final : public Cell {
 public:
  Scope(Object* object, Scope* next) : object(object), next(next) {}
  Object* const object;
  Scope* const next;
  void Trace(Tracer& tracer) override {
    tracer.Mark(object);
    tracer.Mark(next);
  }
};

// new String/Number/Boolean(...) and the objects primitives turn into.
class PrimitiveObject final : public Object {
 public:
  PrimitiveObject(Object* proto, ObjectClass cls, const Value& value) : Object(proto, cls), value(value) {}
  Value value;
  void Trace(Tracer& tracer) override {
    Object::Trace(tracer);
    tracer.Mark(value);
  }
};

class DateObject final : public Object {
 public:
  DateObject(Object* proto, double time) : Object(proto, ObjectClass::kDate), time(time) {}
  double time;  // ms since 1970 UTC, NaN when invalid
};

}  // namespace engine::avm1
