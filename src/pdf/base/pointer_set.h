#pragma once

// A set of addresses for constant-time membership tests over hundreds of
// thousands of objects. One open-addressed table (linear probing, at most
// three quarters full; removal shifts the entries behind back instead of
// leaving markers) costs 11 to 21 bytes per address, where a node-based
// set costs about 40 (a node allocation and a bucket each).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdf {

class TPointerSet {
 public:
  bool Contains(const void* address) const;
  // Adds the address; a null address or one already held changes nothing.
  void Insert(const void* address);
  // Removes the address when it is held.
  void Erase(const void* address);
  // Empties the set and gives its table back.
  void Clear();
  std::size_t Size() const { return FCount; }

 private:
  // The slot where probing for `key` starts.
  std::size_t Home(std::uintptr_t key) const;
  // The slot holding `key`, or the empty slot that ends its probe chain.
  std::size_t Find(std::uintptr_t key) const;
  void Rehash(std::size_t capacity);

  std::vector<std::uintptr_t> FSlots;  // 0 marks an empty slot; size a power of two
  std::size_t FCount = 0;
  int FShift = 64;  // 64 - log2(capacity)
};

}  // namespace pdf
