/*
 * Keeps an object's properties in a vector in insertion order and, once there are more than eight,
 * adds an open-addressing index of vector positions hashed from the key's address, so keys match
 * by atom identity. Add, Remove and Rebuild keep that index in step with the vector, and Trace
 * marks every string, value and accessor the properties hold.
 */
#include "engine/avm1/object.h"

#include <algorithm>

namespace engine::avm1 {

namespace {

std::size_t Slot(const String* key, std::size_t mask) {
  auto bits = reinterpret_cast<std::uintptr_t>(key) >> 4;
  // Hashes the address, not the text: the low four bits are dropped, the product's bits from 32 up
  // are kept, and the mask picks a slot.
  return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

}  // namespace

Property* PropertyMap::Find(String* key) {
  if (index_.empty()) {
    for (Property& p : entries_)
      if (p.key == key) return &p;
    return nullptr;
  }
  const std::size_t mask = index_.size() - 1;
  // Probing always ends because the index is kept at most half full, so an empty slot is reached.
  for (std::size_t slot = Slot(key, mask);; slot = (slot + 1) & mask) {
    const std::uint32_t entry = index_[slot];
    if (entry == 0) return nullptr;
    if (entries_[entry - 1].key == key) return &entries_[entry - 1];
  }
}

void PropertyMap::Insert(std::uint32_t entry) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = Slot(entries_[entry].key, mask);
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = entry + 1;
}

void PropertyMap::Rebuild() {
  index_.clear();
  if (entries_.size() <= kLinearLimit) return;
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) capacity *= 2;
  index_.assign(capacity, 0);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) Insert(i);
}

Property& PropertyMap::Add(String* key, String* name, const Value& value, std::uint8_t flags) {
  Property p;
  p.key = key;
  p.name = name;
  p.value = value;
  p.flags = flags;
  entries_.push_back(p);
  // While the table stays at most half full, the new entry is only hashed in; otherwise, from the
  // ninth entry on, the index is rebuilt. The returned reference lasts until entries_ next grows
  // or shrinks.
  if (!index_.empty() && entries_.size() * 2 <= index_.size())
    Insert(static_cast<std::uint32_t>(entries_.size() - 1));
  else if (entries_.size() > kLinearLimit)
    Rebuild();
  return entries_.back();
}

bool PropertyMap::Remove(String* key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [key](const Property& p) { return p.key == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  // Erasing shifts the later entries down, which makes every stored position stale.
  Rebuild();
  return true;
}

void PropertyMap::Trace(Tracer& tracer) const {
  for (const Property& p : entries_) {
    tracer.Mark(p.key);
    tracer.Mark(p.name);
    tracer.Mark(p.value);
    tracer.Mark(p.getter);
    tracer.Mark(p.setter);
  }
}

void Object::Trace(Tracer& tracer) {
  tracer.Mark(proto_);
  properties_.Trace(tracer);
}

}  // namespace engine::avm1
