// A frame's commands read back as they were added, whether kept in the
// compact form (place, move or remove with a matrix of the tags' fixed
// point) or whole (everything else, and matrices the compact form cannot
// hold exactly).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/parse/command_list.h"

namespace {

using engine::Matrix;
using engine::PlaceCommand;

// Compares every field, the matrix bit for bit so that -0.0 and NaN must survive exactly; filters
// are compared only for presence.
void ExpectSame(const PlaceCommand& got, const PlaceCommand& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.depth, want.depth);
  EXPECT_EQ(got.move, want.move);
  EXPECT_EQ(got.characterId, want.characterId);
  ASSERT_EQ(got.matrix.has_value(), want.matrix.has_value());
  if (want.matrix) {
    const double g[6] = {got.matrix->a, got.matrix->b, got.matrix->c, got.matrix->d, got.matrix->tx, got.matrix->ty};
    const double w[6] = {want.matrix->a, want.matrix->b, want.matrix->c, want.matrix->d, want.matrix->tx,
                         want.matrix->ty};
    for (int i = 0; i < 6; ++i) {
      // Bit for bit: the same sign of zero, the same not-a-number.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g[i]), std::bit_cast<std::uint64_t>(w[i])) << "matrix part " << i;
    }
  }
  EXPECT_EQ(got.colorTransform, want.colorTransform);
  EXPECT_EQ(got.ratio, want.ratio);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.clipDepth, want.clipDepth);
  EXPECT_EQ(got.className, want.className);
  EXPECT_EQ(got.blendMode, want.blendMode);
  EXPECT_EQ(got.cacheAsBitmap, want.cacheAsBitmap);
  EXPECT_EQ(got.visible, want.visible);
  EXPECT_EQ(got.opaqueBackground, want.opaqueBackground);
  EXPECT_EQ(got.filters.has_value(), want.filters.has_value());
  // clipEvents is a shared_ptr, whose == compares the pointers, so the list must hand back the
  // very handler list it was given.
  EXPECT_EQ(got.clipEvents, want.clipEvents);
}

TEST(CommandList, ReadsBackEveryCommandAsAdded) {
  struct Case {
    const char* name;
    PlaceCommand command;
    bool compact;
  };
  // Builds a place command with only depth, character id and matrix set; every other field keeps
  // its default.
  auto place = [](std::uint16_t depth, std::optional<std::uint16_t> id, std::optional<Matrix> m) {
    PlaceCommand p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    return p;
  };
  PlaceCommand remove;
  remove.kind = PlaceCommand::Kind::kRemove;
  // 65535 is the largest 16-bit depth, and the cases expect a remove at that depth to stay
  // compact.
  remove.depth = 65535;
  PlaceCommand removeWithId = remove;
  removeWithId.characterId = 7;
  PlaceCommand move = place(3, std::nullopt, Matrix{1, 0, 0, 1, -20, 40});
  move.move = true;
  PlaceCommand tinted = place(4, 2, std::nullopt);
  tinted.colorTransform = engine::ColorTransform{128, 256, 256, 256, 0, 0, 0, -20};
  PlaceCommand named = place(5, 2, Matrix{});
  named.name = "clip";
  named.clipDepth = 9;
  named.ratio = 300;
  PlaceCommand effects = place(6, 2, Matrix{});
  effects.className = "Foo";
  effects.blendMode = 3;
  effects.cacheAsBitmap = true;
  effects.visible = false;
  effects.opaqueBackground = engine::Rgba{1, 2, 3, 4};
  effects.filters = std::vector<engine::Filter>{};
  PlaceCommand scripted = place(7, 2, std::nullopt);
  scripted.clipEvents = std::make_shared<const std::vector<engine::ClipEventHandler>>();
  // The 16.16 fixed point's ends are -2147483648 / 65536 = -32768 and 2147483647 / 65536, just
  // under 32768. Translations are whole twips across the full int32 range.
  const double fixedMin = std::numeric_limits<std::int32_t>::min() / 65536.0;
  const double fixedMax = std::numeric_limits<std::int32_t>::max() / 65536.0;
  const double twipsMin = std::numeric_limits<std::int32_t>::min();
  // The cases expect a matrix to stay compact when each scale and rotate part is a multiple of
  // 1/65536 inside the 16.16 range and each translation is a whole number inside int32. Among the
  // rest, 0.1 misses that grid, 0.5 is a fraction of a twip, 40000 passes 32768 and 4294967296 is
  // 2^32, while NaN and -0.0 must keep their exact bits.
  const std::vector<Case> cases = {
      {"place with the identity", place(1, 1, Matrix{}), true},
      {"place with a fixed-point matrix", place(2, 65535, Matrix{1.5, -0.25, 1 / 65536.0, -3, 123456, -98765}), true},
      {"the fixed point's extremes", place(2, 3, Matrix{fixedMin, fixedMax, fixedMax, fixedMin, twipsMin, 2147483647}),
       true},
      {"place without a matrix", place(2, 3, std::nullopt), true},
      {"move without a character", move, true},
      {"remove by depth", remove, true},
      {"remove by character and depth", removeWithId, true},
      {"a finer scale than 16.16", place(1, 1, Matrix{0.1, 0, 0, 1, 0, 0}), false},
      {"a fraction of a twip", place(1, 1, Matrix{1, 0, 0, 1, 0.5, 0}), false},
      {"past 32 bits", place(1, 1, Matrix{40000, 0, 0, 1, 0, 0}), false},
      {"a translation past 32 bits", place(1, 1, Matrix{1, 0, 0, 1, 0, 4294967296.0}), false},
      {"not a number", place(1, 1, Matrix{std::nan(""), 0, 0, 1, 0, 0}), false},
      {"a negative zero", place(1, 1, Matrix{-0.0, 0, 0, 1, 0, 0}), false},
      {"a colour transform", tinted, false},
      {"a name, clip depth and ratio", named, false},
      {"PlaceObject3's extras", effects, false},
      {"clip actions", scripted, false},
  };
  engine::CommandList list;
  std::size_t whole = 0;
  for (const Case& c : cases) {
    list.push_back(c.command);
    // Counts the cases expected to be kept whole, which KeptWhole must match.
    whole += !c.compact;
  }
  ASSERT_EQ(list.size(), cases.size());
  EXPECT_EQ(list.KeptWhole(), whole);
  // Reading happens after shrink_to_fit, so dropping spare capacity must leave every entry
  // unchanged.
  list.shrink_to_fit();
  // One scratch command serves every Read, so each result is checked before the next Read can
  // reuse it. at gives the same command without a scratch, and one past the end it throws
  // std::out_of_range.
  PlaceCommand scratch;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectSame(list.Read(i, scratch), cases[i].command);
    ExpectSame(list.at(i), cases[i].command);
  }
  EXPECT_THROW(list.at(cases.size()), std::out_of_range);
}

}  // namespace
