/*
 * Tests two integer containers. The list keeps duplicates in insertion order, finds a value by its
 * first index and sorts across the full int range. The sorted unique set rejects repeats and
 * negatives, grows pages on lookup, and is probed at values on both sides of multiples of 65536.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "pdf/base/integer_list.h"

namespace pdf {
namespace {

TEST(TVexloIntegerList, AddFindAndSort) {
  TVexloIntegerList list;
  for (const int v : {7, -3, 7, INT_MAX, INT_MIN, 0}) list.Add(v);
  EXPECT_EQ(6, list.Count());
  // 7 was added twice; IndexOf reports the first occurrence, at 0, and returns -1 when a value is
  // absent.
  EXPECT_EQ(0, list.IndexOf(7));
  EXPECT_EQ(-1, list.IndexOf(8));
  EXPECT_TRUE(list.Contains(INT_MIN));
  EXPECT_FALSE(list.Contains(1));
  list.Sort();
  // Extreme values must not overflow the ordering.
  std::vector<int> sorted;
  for (int i = 0; i < list.Count(); ++i) sorted.push_back(list.Items(i));
  EXPECT_EQ((std::vector<int>{INT_MIN, -3, 0, 7, 7, INT_MAX}), sorted);
}

TEST(TVXLSortedUniqueIntegerList, PresenceAndPages) {
  TVXLSortedUniqueIntegerList set;
  EXPECT_TRUE(set.Add(5));
  EXPECT_FALSE(set.Add(5));
  EXPECT_TRUE(set.Contains(5));
  EXPECT_EQ(1, set.PageCount());
  EXPECT_FALSE(set.Contains(70000));
  EXPECT_EQ(2, set.PageCount());  // looking up made the second page
  EXPECT_FALSE(set.Contains(4));
  EXPECT_FALSE(set.Contains(6));
}

TEST(TVXLSortedUniqueIntegerList, Boundaries) {
  const int values[] = {0, 65535, 65536, 131071, INT_MAX};
  TVXLSortedUniqueIntegerList set;
  for (const int v : values) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(set.Contains(v));
    EXPECT_TRUE(set.Add(v));
    EXPECT_TRUE(set.Contains(v));
    EXPECT_FALSE(set.Add(v));
  }
  for (const int v : {1, 65534, 65537, INT_MAX - 1}) EXPECT_FALSE(set.Contains(v)) << v;
  // A negative value is refused by Add and is not found afterwards.
  EXPECT_FALSE(set.Add(-1));
  EXPECT_FALSE(set.Contains(-1));
}

}  // namespace
}  // namespace pdf
