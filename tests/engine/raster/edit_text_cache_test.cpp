// Text field layouts are made once per field and reused on later frames:
// the cache's own rules, and a movie showing one field on many frames.

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/raster/device_font.h"
#include "engine/raster/edit_text_layout_cache.h"
#include "tests/support/swf_movie.h"

using engine::EditText;
using engine::EditTextLayoutCache;

namespace {

std::shared_ptr<EditText> Field(const std::string& text) {
  auto f = std::make_shared<EditText>();
  f->bounds = {0, 2000, 0, 1000};
  f->initialText = text;
  f->multiline = true;
  return f;
}

TEST(EditTextLayoutCache, LaysOutEachFieldOnceWhileItsFontsStay) {
  EditTextLayoutCache cache(8);
  const auto a = Field("first"), b = Field("second");
  engine::Font font1, font2;
  const engine::Font* current = &font1;
  const engine::FontLookup fonts = [&](std::uint16_t) { return current; };
  a->fontId = 1;
  const auto layoutA = cache.Get(a, fonts);
  ASSERT_TRUE(layoutA);
  EXPECT_EQ(cache.Get(a, fonts), layoutA);
  EXPECT_EQ(cache.LayoutsMade(), 1u);
  EXPECT_NE(cache.Get(b, fonts), layoutA);
  EXPECT_EQ(cache.LayoutsMade(), 2u);
  current = &font2;  // the field's font resolves to another font: laid out again
  EXPECT_NE(cache.Get(a, fonts), layoutA);
  EXPECT_EQ(cache.LayoutsMade(), 3u);
  EXPECT_EQ(cache.Get(a, fonts), cache.Get(a, fonts));
  EXPECT_EQ(cache.LayoutsMade(), 3u);
  EXPECT_EQ(cache.Get(nullptr, fonts), nullptr);
}

TEST(EditTextLayoutCache, DropsFreedFieldsAndKeepsItsCapacity) {
  EditTextLayoutCache cache(3);
  std::vector<std::shared_ptr<EditText>> fields;
  for (int i = 0; i < 3; ++i) {
    fields.push_back(Field("field " + std::to_string(i)));
    cache.Get(fields.back(), nullptr);
  }
  EXPECT_EQ(cache.Size(), 3u);
  const auto layout = cache.Get(fields[1], nullptr);
  fields[0].reset();  // its movie is gone
  const auto fresh = Field("fresh");
  cache.Get(fresh, nullptr);
  EXPECT_EQ(cache.Size(), 3u) << "the freed field's layout went first";
  EXPECT_EQ(cache.Get(fields[1], nullptr), layout);
  for (int i = 0; i < 5; ++i) cache.Get(Field("more"), nullptr);
  EXPECT_LE(cache.Size(), 3u);
  // A new field object at a freed one's address is never taken for it:
  // entries hold their field weakly, by identity.
  EXPECT_EQ(cache.LayoutsMade(), 9u);
}

// The kept layouts' glyphs stay within the budget; a layout over it by
// itself is handed out without being kept.
TEST(EditTextLayoutCache, KeepsItsGlyphBudget) {
  if (engine::DeviceFontSet::Get("_sans", false, false)->Empty()) GTEST_SKIP() << "no device fonts installed";
  constexpr std::size_t kBudget = 200;
  EditTextLayoutCache cache(100, kBudget);
  std::vector<std::shared_ptr<EditText>> fields;
  for (int i = 0; i < 12; ++i) {
    fields.push_back(Field("some words " + std::to_string(i)));
    cache.Get(fields.back(), nullptr);
    EXPECT_LE(cache.Glyphs(), kBudget);
  }
  EXPECT_GT(cache.Size(), 0u);
  const std::size_t kept = cache.Size(), made = cache.LayoutsMade();
  const auto huge = Field(std::string(2000, 'x'));
  const auto layout = cache.Get(huge, nullptr);
  ASSERT_TRUE(layout);
  EXPECT_FALSE(layout->pieces.empty());
  EXPECT_EQ(cache.Size(), kept) << "nothing was evicted for it";
  cache.Get(huge, nullptr);
  EXPECT_EQ(cache.LayoutsMade(), made + 2);
}

// A DefineEditText (37) body: a 100 × 30 pixel box with plain text.
testsupport::Bytes EditTextTag(std::uint16_t id, const std::string& text) {
  testsupport::BitWriter out;
  out.WriteU16(id);
  testsupport::WriteRect(out, {0, 2000, 0, 600});
  out.WriteU8(0x80 | 0x04);  // has text, has colour
  out.WriteU8(0x00);
  for (std::uint8_t c : {0, 0, 0, 255}) out.WriteU8(c);
  out.WriteU8(0);  // no variable name
  for (char c : text) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  return out.Data();
}

// One field placed twice on frame 0, then moved on each of 30 frames.
TEST(EditTextLayoutCache, AFieldShownOnManyFramesIsLaidOutOnce) {
  using namespace testsupport;
  SwfWriter swf;
  swf.stage = {0, 4000, 0, 3000};
  swf.AddTag(37, EditTextTag(1, "moving text"));
  for (int f = 0; f < 30; ++f) {
    for (std::uint16_t depth : {1, 2}) {
      Placement p;
      p.depth = depth;
      if (f == 0) p.characterId = 1;
      else p.move = true;
      p.matrix = TestMatrix{1, 0, 0, 1, f * 20, depth * 1000};
      swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
    }
    swf.ShowFrame();
  }
  swf.End();
  engine::Player player;
  player.LoadMovie(0, engine::Movie::Parse(swf.Build()));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 150);
  cairo_t* cr = cairo_create(surface);
  EditTextLayoutCache& shared = EditTextLayoutCache::Shared();
  const std::size_t before = shared.LayoutsMade();
  for (int f = 0; f < 30; ++f) {
    player.GotoFrame(f);
    player.Draw(cr, 0, 0, 200, 150, engine::ScaleMode::kShowAll);
  }
  EXPECT_EQ(shared.LayoutsMade() - before, 1u);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
