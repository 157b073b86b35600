#pragma once

// Functions (script functions with their captured scope, and built-ins
// written in C++), arrays and the `super` object.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parse/action_code.h"
#include "engine/avm1/object.h"

namespace engine::avm1 {

// The arguments of a call: a view of values in the order of the call
// (the interpreter's stack holds them last argument first).
class Args {
 public:
  Args() = default;
  Args(const Value* first, std::uint32_t count, int stride = 1) : first_(first), count_(count), stride_(stride) {}
  explicit Args(const std::vector<Value>& values)
      : first_(values.data()), count_(static_cast<std::uint32_t>(values.size())) {}
  std::uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Value operator[](std::uint32_t i) const {
    return i < count_ ? first_[static_cast<std::ptrdiff_t>(i) * stride_] : Value();
  }
  std::vector<Value> ToVector() const {
    std::vector<Value> out;
    out.reserve(count_);
    for (std::uint32_t i = 0; i < count_; ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  const Value* first_ = nullptr;
  std::uint32_t count_ = 0;
  int stride_ = 1;
};

using NativeCall = Value (*)(Vm& vm, const Value& thisValue, const Args& args);
// Makes the object `new` returns for a built-in constructor; `proto` is the
// constructor's prototype property.
using NativeConstruct = Value (*)(Vm& vm, Object* proto, const Args& args);

struct CodeCache;  // the interpreter's per-code atoms (vm.h)

class FunctionObject final : public Object {
 public:
  // A built-in.
  FunctionObject(Object* proto, NativeCall call, NativeConstruct construct)
      : Object(proto, ObjectClass::kFunction), native(call), construct(construct) {}
  // A script function defined by DefineFunction(2) in `code`.
  FunctionObject(Object* proto, const ActionCode* code, CodeCache* cache, const FunctionInfo* info, Scope* scope,
                 const std::vector<String*>* pool, Object* target)
      : Object(proto, ObjectClass::kFunction),
        code(code),
        cache(cache),
        info(info),
        scope(scope),
        pool(pool),
        target(target) {}

  bool IsNative() const { return native != nullptr; }

  NativeCall native = nullptr;
  NativeConstruct construct = nullptr;
  Value data;  // a built-in's own datum (what it is bound to)

  const ActionCode* code = nullptr;
  CodeCache* cache = nullptr;
  const FunctionInfo* info = nullptr;
  Scope* scope = nullptr;                     // captured where it was defined
  const std::vector<String*>* pool = nullptr; // the constant pool in force there
  Object* target = nullptr;                   // the timeline it was defined on

  std::vector<Object*> interfaces;  // ImplementsOp

  void Trace(Tracer& tracer) override {
    Object::Trace(tracer);
    tracer.Mark(data);
    tracer.Mark(scope);
    tracer.Mark(target);
    for (Object* i : interfaces) tracer.Mark(i);
  }
};

// An array: dense elements (holes allowed) plus ordinary named
// properties. `length` and the index names are virtual properties.
class ArrayObject final : public Object {
 public:
  explicit ArrayObject(Object* proto) : Object(proto, ObjectClass::kArray) { hooks_ = true; }

  std::uint32_t Length() const { return static_cast<std::uint32_t>(elements_.size()); }
  // Undefined for holes and indices past the end.
  Value At(std::uint32_t i) const {
    return i < elements_.size() && !elements_[i].hole ? elements_[i].value : Value();
  }
  bool Has(std::uint32_t i) const { return i < elements_.size() && !elements_[i].hole; }
  // Throws ScriptAbort past kMaxArrayLength.
  void Set(std::uint32_t i, const Value& v);
  void SetLength(std::uint32_t length);
  void Push(const Value& v) { Set(Length(), v); }
  void Remove(std::uint32_t i) {
    if (i < elements_.size()) elements_[i] = Slot{};
  }
  // Removes `count` elements at `at` and inserts `values` there.
  void Splice(std::uint32_t at, std::uint32_t count, const std::vector<Value>& values);

  bool GetSpecial(Vm& vm, String* key, Value& out) override;
  bool SetSpecial(Vm& vm, String* key, const Value& v) override;
  bool DeleteSpecial(Vm& vm, String* key, bool& deleted) override;
  void EnumerateSpecial(Vm& vm, std::vector<String*>& names) override;
  void Trace(Tracer& tracer) override;

 private:
  struct Slot {
    Value value;
    bool hole = true;
  };
  static void CheckLength(std::uint64_t length);
  std::vector<Slot> elements_;
};

// `super` inside a method: members come from the prototype above the one
// the running method was found on, called with the same `this`.
class SuperObject final : public Object {
 public:
  SuperObject(Object* thisObject, Object* home)
      : Object(nullptr, ObjectClass::kSuper), thisObject(thisObject), home(home) {}
  Object* thisObject;
  Object* home;  // the prototype the running method belongs to
  void Trace(Tracer& tracer) override {
    Object::Trace(tracer);
    tracer.Mark(thisObject);
    tracer.Mark(home);
  }
};

}  // namespace engine::avm1
