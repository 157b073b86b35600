/*
 * Tests the stored movie item and its list. They cover TsfFlashStream's empty display name, the
 * tagged byte block it reads and writes, the rejection of damaged blocks, and case-insensitive
 * lookup by name in the collection.
 */
#include "flash/flash_list.h"

#include <gtest/gtest.h>

namespace flash {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FlashStreamTest, NewAndEmptyItemsShowEmpty) {
  TsfFlashStream item;
  EXPECT_EQ(item.Name(), "(empty)");
  EXPECT_EQ(item.FlashStore(), "(empty)");
  item.SetName("named.swf");
  EXPECT_EQ(item.FlashStore(), "(empty)") << "no data yet";
  item.LoadData({1, 2}, "Movie.swf");
  EXPECT_EQ(item.FlashStore(), "Movie.swf");
  // Once data is loaded the store name comes from LoadData, and later calls to set it are ignored.
  item.SetFlashStore("ignored");
  EXPECT_EQ(item.FlashStore(), "Movie.swf");
  // The written block is tag byte 3, a 4-byte little-endian name length of 9, the name, a 4-byte
  // length of 2, and then the data.
  EXPECT_EQ(item.WriteFlashStream(), (Bytes{3, 9, 0, 0, 0, 'M', 'o', 'v', 'i', 'e', '.', 's', 'w', 'f', 2, 0, 0, 0, 1, 2}));
  item.Clear();
  // A cleared item writes only the tag 0.
  EXPECT_EQ(item.WriteFlashStream(), Bytes{0});
}

TEST(FlashStreamTest, ReadsStoredBlocks) {
  struct Case {
    const char* what;
    Bytes block;
    std::string name;
    Bytes data;
  };
  // Tag 2 differs from tag 3 only in using an 8-byte data length; tag 0 stands alone and gives an
  // empty item. Each case starts from an item that holds other data, to show that reading replaces
  // it, and the case must consume the whole block.
  const Case cases[] = {
      {"tag 3", {3, 1, 0, 0, 0, 'a', 3, 0, 0, 0, 7, 8, 9}, "a", {7, 8, 9}},
      {"tag 2 with an 8-byte length", {2, 2, 0, 0, 0, 'b', 'c', 1, 0, 0, 0, 0, 0, 0, 0, 5}, "bc", {5}},
      {"tag 0", {0}, "(empty)", {}},
  };
  for (const Case& c : cases) {
    platform::MemoryStream stream(c.block);
    TsfFlashStream item;
    item.LoadData({42}, "old");
    item.ReadFlashStream(stream);
    EXPECT_EQ(item.Name(), c.name) << c.what;
    EXPECT_EQ(item.Data()->Bytes(), c.data) << c.what;
    EXPECT_EQ(stream.Position(), stream.Size()) << c.what;
  }
}

TEST(FlashStreamTest, DamagedBlocksAreErrors) {
  // Each block breaks the format at a different point: no tag at all, an unknown tag, truncated
  // lengths or payloads, and lengths far larger than the block.
  const std::pair<const char*, Bytes> cases[] = {
      {"nothing", {}},
      {"unknown tag", {4, 0, 0, 0, 0}},
      {"short name length", {3, 1, 0}},
      {"name beyond the end", {3, 9, 0, 0, 0, 'a'}},
      {"data beyond the end", {3, 0, 0, 0, 0, 200, 0, 0, 0, 1}},
      {"absurd name length", {3, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"absurd data length", {2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& [what, block] : cases) {
    platform::MemoryStream stream(block);
    TsfFlashStream item;
    EXPECT_THROW(item.ReadFlashStream(stream), FlashListError) << what;
  }
}

TEST(FlashCollectionTest, FindsByNameIgnoringCase) {
  TsfFlashList list;
  list.Flashs.Add().LoadData({1}, "Intro.SWF");
  list.Flashs.Add().LoadData({2}, "main.swf");
  EXPECT_EQ(list.Flashs.Count(), 2);
  ASSERT_NE(list.Flashs.Find("intro.swf"), nullptr);
  EXPECT_EQ(list.Flashs.Find("intro.swf")->Data()->Bytes(), Bytes{1});
  EXPECT_EQ(list.Flashs.Find("MAIN.SWF"), &list.Flashs.Item(1));
  // Lookup matches the whole name, not a stem without the extension.
  EXPECT_EQ(list.Flashs.Find("intro"), nullptr);
  list.Flashs.Delete(0);
  EXPECT_EQ(list.Flashs.Count(), 1);
  // Deleting an item also removes it from lookup.
  EXPECT_EQ(list.Flashs.Find("intro.swf"), nullptr);
}

}  // namespace
}  // namespace flash
