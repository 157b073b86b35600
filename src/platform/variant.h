#pragma once

// The value of a dispatch property put or get: nothing, a 32-bit integer,
// a 16-bit boolean (-1 true, 0 false), UTF-16 text (an empty text travels
// as a null string) or an object.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/unknown.h"

namespace platform {

enum class VariantType { kEmpty, kInt32, kBool, kString, kObject };

struct Variant {
  VariantType type = VariantType::kEmpty;
  std::int32_t intValue = 0;
  std::int16_t boolValue = 0;
  std::u16string text;
  bool nullString = false;  // a text variant that holds no string at all
  std::shared_ptr<Unknown> object;

  static Variant Empty() { return {}; }
  static Variant Int(std::int32_t value) {
    Variant v;
    v.type = VariantType::kInt32;
    v.intValue = value;
    return v;
  }
  static Variant Bool(bool value) {
    Variant v;
    v.type = VariantType::kBool;
    v.boolValue = value ? -1 : 0;
    return v;
  }
  static Variant Text(std::u16string value) {
    Variant v;
    v.type = VariantType::kString;
    v.nullString = value.empty();
    v.text = std::move(value);
    return v;
  }
  static Variant Object(std::shared_ptr<Unknown> value) {
    Variant v;
    v.type = VariantType::kObject;
    v.object = std::move(value);
    return v;
  }

  bool IsEmpty() const { return type == VariantType::kEmpty; }
  bool AsBool() const { return type == VariantType::kBool ? boolValue != 0 : intValue != 0; }
};

}  // namespace platform
