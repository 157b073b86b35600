/*
 * A linear list of integers searched by scanning, and a set whose presence flags live in
 * 65536-byte pages allocated on demand; Add and Contains both go through Flag, which grows the
 * page table and allocates the page when needed.
 */
#include "pdf/base/integer_list.h"

#include <algorithm>

namespace pdf {

int TVexloIntegerList::IndexOf(std::int32_t value) const {
  const auto it = std::find(FItems.begin(), FItems.end(), value);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TVexloIntegerList::Sort() { std::sort(FItems.begin(), FItems.end()); }

// Value 70000 maps to page 1, slot 4464; lower pages stay null until a value on them is touched.
std::uint8_t& TVXLSortedUniqueIntegerList::Flag(std::int32_t value) {
  const auto index = static_cast<std::uint32_t>(value);
  const std::size_t page = index / kPageSize;
  if (page >= FPages.size()) FPages.resize(page + 1);
  if (!FPages[page]) {
    FPages[page] = std::make_unique<Page>();
    FPages[page]->fill(1);
  }
  return (*FPages[page])[index % kPageSize];
}

bool TVXLSortedUniqueIntegerList::Add(std::int32_t value) {
  if (value < 0) return false;
  std::uint8_t& flag = Flag(value);
  const bool added = flag != 0;
  flag = 0;
  return added;
}

bool TVXLSortedUniqueIntegerList::Contains(std::int32_t value) {
  if (value < 0) return false;
  return Flag(value) == 0;
}

int TVXLSortedUniqueIntegerList::PageCount() const {
  return static_cast<int>(std::count_if(FPages.begin(), FPages.end(), [](const auto& page) { return page != nullptr; }));
}

}  // namespace pdf
