#pragma once

// Integer containers: a plain growable list of 32-bit integers and a set of
// non-negative 32-bit integers kept as pages of presence flags.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pdf {

class TVexloIntegerList {
 public:
  void Add(std::int32_t value) { FItems.push_back(value); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Callers keep i within 0..Count-1.
  std::int32_t Items(int i) const { return FItems[static_cast<std::size_t>(i)]; }
  // Index of the first entry equal to value, or -1.
  int IndexOf(std::int32_t value) const;
  bool Contains(std::int32_t value) const { return IndexOf(value) >= 0; }
  // Ascending by value.
  void Sort();
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::int32_t> FItems;
};

// Page k holds one flag per value k*65536 .. k*65536+65535. A page is made on
// first use with every flag 1 (absent); 0 marks a present value.
class TVXLSortedUniqueIntegerList {
 public:
  static constexpr std::uint32_t kPageSize = 65536;

  // True when the value was not present before; afterwards it is. Negative
  // values are never present, so they are refused with false.
  bool Add(std::int32_t value);
  // Looking a value up makes its page, as adding does.
  bool Contains(std::int32_t value);
  // Pages made so far.
  int PageCount() const;

 private:
  using Page = std::array<std::uint8_t, kPageSize>;
  std::uint8_t& Flag(std::int32_t value);

  std::vector<std::unique_ptr<Page>> FPages;
};

}  // namespace pdf
