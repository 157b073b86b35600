#pragma once

// A script value: undefined, null, a boolean, an IEEE double, a string or
// an object. Strings and objects are cells of the interpreter's heap, so a
// value is a plain 16-byte copy.

#include <cstdint>

namespace engine::avm1 {

class String;
class Object;

enum class Type : std::uint8_t { kUndefined, kNull, kBoolean, kNumber, kString, kObject };

class Value {
 public:
  Value() : type_(Type::kUndefined), number_(0) {}
  static Value Undefined() { return Value(); }
  static Value Null() {
    Value v;
    v.type_ = Type::kNull;
    return v;
  }
  static Value Boolean(bool b) {
    Value v;
    v.type_ = Type::kBoolean;
    v.boolean_ = b;
    return v;
  }
  static Value Number(double n) {
    Value v;
    v.type_ = Type::kNumber;
    v.number_ = n;
    return v;
  }
  // A null string pointer gives undefined.
  static Value Str(String* s) {
    Value v;
    if (s) {
      v.type_ = Type::kString;
      v.string_ = s;
    }
    return v;
  }
  // A null object pointer gives null, as a missing object reads in scripts.
  static Value Obj(Object* o) {
    Value v;
    v.type_ = o ? Type::kObject : Type::kNull;
    v.object_ = o;
    return v;
  }

  Type type() const { return type_; }
  bool IsUndefined() const { return type_ == Type::kUndefined; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsNullish() const { return type_ == Type::kUndefined || type_ == Type::kNull; }
  bool IsBoolean() const { return type_ == Type::kBoolean; }
  bool IsNumber() const { return type_ == Type::kNumber; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsObject() const { return type_ == Type::kObject; }

  bool boolean() const { return boolean_; }
  double number() const { return number_; }
  String* string() const { return string_; }
  Object* object() const { return object_; }
  // The object, or null for any other type.
  Object* AsObject() const { return type_ == Type::kObject ? object_ : nullptr; }

 private:
  Type type_;
  union {
    bool boolean_;
    double number_;
    String* string_;
    Object* object_;
  };
};

}  // namespace engine::avm1
