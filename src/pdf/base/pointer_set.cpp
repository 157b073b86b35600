#include "pdf/base/pointer_set.h"

#include <bit>

namespace pdf {

namespace {

constexpr std::size_t kFirstCapacity = 64;

}  // namespace

std::size_t TPointerSet::Home(std::uintptr_t key) const {
  // Fibonacci hashing: the multiplication spreads the address's middle
  // bits (the low ones are alignment) into the top bits taken.
  return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> FShift);
}

std::size_t TPointerSet::Find(std::uintptr_t key) const {
  const std::size_t mask = FSlots.size() - 1;
  std::size_t i = Home(key);
  while (FSlots[i] != 0 && FSlots[i] != key) i = (i + 1) & mask;
  return i;
}

bool TPointerSet::Contains(const void* address) const {
  const auto key = reinterpret_cast<std::uintptr_t>(address);
  return key != 0 && FCount > 0 && FSlots[Find(key)] == key;
}

void TPointerSet::Insert(const void* address) {
  const auto key = reinterpret_cast<std::uintptr_t>(address);
  if (key == 0) return;
  if ((FCount + 1) * 4 > FSlots.size() * 3) Rehash(FSlots.empty() ? kFirstCapacity : FSlots.size() * 2);
  const std::size_t i = Find(key);
  if (FSlots[i] == key) return;
  FSlots[i] = key;
  ++FCount;
}

void TPointerSet::Erase(const void* address) {
  const auto key = reinterpret_cast<std::uintptr_t>(address);
  if (key == 0 || FCount == 0) return;
  const std::size_t mask = FSlots.size() - 1;
  std::size_t hole = Find(key);
  if (FSlots[hole] != key) return;
  // Entries after the hole whose probe started at or before it move into
  // it, so that every chain stays unbroken.
  for (std::size_t j = (hole + 1) & mask; FSlots[j] != 0; j = (j + 1) & mask) {
    const std::size_t home = Home(FSlots[j]);
    const bool staysPut = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (staysPut) continue;
    FSlots[hole] = FSlots[j];
    hole = j;
  }
  FSlots[hole] = 0;
  --FCount;
}

void TPointerSet::Clear() {
  std::vector<std::uintptr_t>().swap(FSlots);
  FCount = 0;
  FShift = 64;
}

void TPointerSet::Rehash(std::size_t capacity) {
  std::vector<std::uintptr_t> old(capacity, 0);
  old.swap(FSlots);
  FShift = 64 - std::countr_zero(capacity);
  for (std::uintptr_t key : old) {
    if (key != 0) FSlots[Find(key)] = key;
  }
}

}  // namespace pdf
