/*
 * Tests that two new GUIDs differ and carry the version 4 and variant bits.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, GuidsDifferAndCarryVersionBits) {
  const platform::Guid a = platform::NewGuid();
  const platform::Guid b = platform::NewGuid();
  EXPECT_NE(a, b);
  EXPECT_EQ(a[6] & 0xF0, 0x40);
  EXPECT_EQ(a[8] & 0xC0, 0x80);
}
