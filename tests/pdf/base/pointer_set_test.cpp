#include "pdf/base/pointer_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

// Addresses as objects of one size get them: neighbours 16 or 48 bytes
// apart, so that many land in the same probe chains.
const void* Address(std::uintptr_t base, std::size_t i, std::size_t stride) {
  return reinterpret_cast<const void*>(base + i * stride);
}

// Random inserts and removals checked against the standard set after every
// step, through several growths, for packed and spread addresses.
TEST(PointerSet, AgreesWithAStandardSetThroughGrowthAndRemovals) {
  struct Case {
    const char* name;
    std::size_t stride;
    std::size_t universe;
  };
  for (const Case& c : {Case{"16-byte neighbours", 16, 5000}, Case{"48-byte neighbours", 48, 5000},
                        Case{"4 KiB apart", 4096, 700}, Case{"few, crowded", 16, 40}}) {
    SCOPED_TRACE(c.name);
    pdf::TPointerSet set;
    std::unordered_set<const void*> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
      const void* p = Address(0x7f0000001000u, random() % c.universe, c.stride);
      if (random() % 3 == 0) {
        set.Erase(p);
        expected.erase(p);
      } else {
        set.Insert(p);
        expected.insert(p);
      }
      ASSERT_EQ(set.Size(), expected.size()) << "step " << step;
      const void* probe = Address(0x7f0000001000u, random() % c.universe, c.stride);
      ASSERT_EQ(set.Contains(probe), expected.contains(probe)) << "step " << step;
    }
    for (std::size_t i = 0; i < c.universe; ++i) {
      const void* p = Address(0x7f0000001000u, i, c.stride);
      ASSERT_EQ(set.Contains(p), expected.contains(p)) << "address " << i;
    }
  }
}

TEST(PointerSet, NullDuplicatesAndClear) {
  pdf::TPointerSet set;
  EXPECT_FALSE(set.Contains(nullptr));
  set.Erase(&set);  // nothing held: no effect, no crash
  set.Insert(nullptr);
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.Contains(nullptr));
  int a = 0, b = 0;
  set.Insert(&a);
  set.Insert(&a);
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_TRUE(set.Contains(&a));
  EXPECT_FALSE(set.Contains(&b));
  set.Erase(&b);
  EXPECT_EQ(set.Size(), 1u);
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.Contains(&a));
  set.Insert(&b);  // usable again after Clear
  EXPECT_TRUE(set.Contains(&b));
  EXPECT_FALSE(set.Contains(&a));
}

// Everything removed in the order inserted, then in reverse: each removal
// leaves every other address findable (the shifted chains stay whole).
TEST(PointerSet, RemovalKeepsTheOtherAddressesFindable) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "in order");
    pdf::TPointerSet set;
    std::vector<const void*> addresses;
    for (std::size_t i = 0; i < 3000; ++i) addresses.push_back(Address(0x5000, i, 16));
    for (const void* p : addresses) set.Insert(p);
    for (std::size_t n = 0; n < addresses.size(); ++n) {
      const std::size_t gone = reverse ? addresses.size() - 1 - n : n;
      set.Erase(addresses[gone]);
      ASSERT_FALSE(set.Contains(addresses[gone]));
      // A sample of the rest, all of it near the end where chains are few.
      for (std::size_t k = n + 1; k < addresses.size(); k += (addresses.size() - n > 64 ? 37 : 1)) {
        const std::size_t still = reverse ? addresses.size() - 1 - k : k;
        ASSERT_TRUE(set.Contains(addresses[still])) << "after " << n + 1 << " removals, address " << still;
      }
    }
    EXPECT_EQ(set.Size(), 0u);
  }
}

}  // namespace
