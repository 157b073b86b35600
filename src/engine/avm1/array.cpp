/*
 * ArrayObject keeps its elements in a dense vector of slots, each with a hole flag. Any growth
 * past kMaxArrayLength throws ScriptAbort. The special-key hooks handle "length" and array-index
 * keys and return false for every other key. Writes that grow the array, and enumeration, charge
 * the VM's element budget.
 */
#include <cmath>

#include "engine/avm1/function.h"
#include "engine/avm1/vm.h"

namespace engine::avm1 {

void ArrayObject::CheckLength(std::uint64_t length) {
  if (length > kMaxArrayLength)
    throw ScriptAbort("an array grew past " + std::to_string(kMaxArrayLength) + " elements");
}

void ArrayObject::Set(std::uint32_t i, const Value& v) {
  if (i >= elements_.size()) {
    // The 64-bit sum cannot overflow when i is the largest 32-bit index.
    CheckLength(std::uint64_t{i} + 1);
    elements_.resize(i + 1);
  }
  elements_[i].value = v;
  elements_[i].hole = false;
}

void ArrayObject::SetLength(std::uint32_t length) {
  CheckLength(length);
  elements_.resize(length);
}

void ArrayObject::Splice(std::uint32_t at, std::uint32_t count, const std::vector<Value>& values) {
  // Clamping keeps erase in bounds. For example, length 5, at 7, count 3 becomes at 5, count 0.
  at = std::min<std::uint32_t>(at, Length());
  count = std::min<std::uint32_t>(count, Length() - at);
  // The final length is checked before anything changes, so a throw leaves the array as it was.
  CheckLength(std::uint64_t{Length()} - count + values.size());
  elements_.erase(elements_.begin() + at, elements_.begin() + at + count);
  std::vector<Slot> inserted(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) inserted[i] = Slot{values[i], false};
  elements_.insert(elements_.begin() + at, inserted.begin(), inserted.end());
}

bool ArrayObject::GetSpecial(Vm& vm, String* key, Value& out) {
  if (key == vm.Key(vm.names().length)) {
    out = Value::Number(Length());
    return true;
  }
  const std::int32_t index = key->ArrayIndex();
  if (index < 0 || !Has(static_cast<std::uint32_t>(index))) return false;
  out = elements_[static_cast<std::uint32_t>(index)].value;
  return true;
}

bool ArrayObject::SetSpecial(Vm& vm, String* key, const Value& v) {
  if (key == vm.Key(vm.names().length)) {
    const double n = vm.ToNumber(v);
    // A NaN or negative length is ignored but still counts as handled.
    if (std::isnan(n) || n < 0) return true;
    // Huge numbers are capped at 1e18 before the integer conversion, and CheckLength then throws.
    if (n > kMaxArrayLength) CheckLength(static_cast<std::uint64_t>(std::min(n, 1e18)));
    if (n > Length()) vm.ChargeElements(static_cast<std::uint64_t>(n) - Length());
    SetLength(static_cast<std::uint32_t>(n));
    return true;
  }
  const std::int32_t index = key->ArrayIndex();
  if (index < 0) return false;
  // Writing past the end charges the gap filled with holes. For example, length 3 and index 10
  // charge 7.
  if (static_cast<std::uint32_t>(index) > Length()) vm.ChargeElements(static_cast<std::uint32_t>(index) - Length());
  Set(static_cast<std::uint32_t>(index), v);
  return true;
}

bool ArrayObject::DeleteSpecial(Vm& vm, String* key, bool& deleted) {
  if (key == vm.Key(vm.names().length)) {
    // "length" is never deleted.
    deleted = false;
    return true;
  }
  const std::int32_t index = key->ArrayIndex();
  if (index < 0) return false;
  deleted = Has(static_cast<std::uint32_t>(index));
  Remove(static_cast<std::uint32_t>(index));
  return true;
}

void ArrayObject::EnumerateSpecial(Vm& vm, std::vector<String*>& names) {
  // Every slot is charged, holes included.
  vm.ChargeElements(elements_.size());
  for (std::uint32_t i = 0; i < elements_.size(); ++i)
    if (!elements_[i].hole) names.push_back(vm.Atom(std::to_string(i)));
}

void ArrayObject::Trace(Tracer& tracer) {
  Object::Trace(tracer);
  for (const Slot& slot : elements_) tracer.Mark(slot.value);
}

}  // namespace engine::avm1
