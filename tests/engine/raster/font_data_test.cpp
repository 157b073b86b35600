// Fonts a movie carries as whole font files (DefineFont4) drawn through
// FreeType in text fields, and the font tags that complete other fonts
// (DefineFontName, DefineFontAlignZones) read through the whole movie
// parser. The font data comes from fonts installed on the machine: a
// TrueType file (FreeType reads both flavours) and, where the CJK fonts
// are installed, a CFF-flavoured OpenType face cut from their collection.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/parse/edit_text.h"
#include "engine/parse/font.h"
#include "engine/player.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/device_font.h"
#include "engine/raster/edit_text_renderer.h"
#include "engine/parse/movie_data.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

using testsupport::BitWriter;
using testsupport::Bytes;

namespace {

constexpr char kTrueTypeFile[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr char kCffCollection[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr char kFourName[] = "Four Embedded";

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The first face of a font collection as a font file of its own: its
// table directory with the tables copied after it (collections share
// tables at offsets from the start of the collection). Only the tables a
// renderer needs are kept, to keep the fixture small.
Bytes FirstFaceOfCollection(const Bytes& ttc) {
  // Rejects input shorter than the collection header (which ends with the first face's offset at
  // byte 12) or not tagged as a collection; an empty result is the failure signal that
  // CffFlavouredOpenTypeFace asserts against.
  if (ttc.size() < 16 || std::memcmp(ttc.data(), "ttcf", 4) != 0) return {};
  // Offset of the first face's table directory, counted from the start of the collection.
  const std::size_t dir = Be32(ttc, 12);
  if (dir + 12 > ttc.size()) return {};
  // Table count, a 16-bit big-endian value four bytes into the face's directory.
  const std::size_t tables = (static_cast<std::size_t>(ttc[dir + 4]) << 8) | ttc[dir + 5];
  static const char* const kKeep[] = {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"};
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < tables; ++i) {
    // Each table record is 16 bytes after the directory's 12-byte header (tag, checksum, offset,
    // length), so record 2 sits at dir + 44.
    const std::size_t rec = dir + 12 + 16 * i;
    if (rec + 16 > ttc.size()) return {};
    // A record is kept only when its tag matches one of kKeep; every other table is left out of
    // the new file.
    for (const char* tag : kKeep)
      if (std::memcmp(&ttc[rec], tag, 4) == 0) kept.push_back(rec);
  }
  // The new header and its records start zeroed; only the flavour and the table count are filled
  // in below, and each record's offset and length are patched once its table is appended.
  Bytes out(12 + 16 * kept.size(), 0);
  std::memcpy(out.data(), &ttc[dir], 4);  // the flavour ("OTTO")
  out[4] = 0;
  // The table count is written in its low byte only; byte 4 stays zero.
  out[5] = static_cast<std::uint8_t>(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::size_t rec = kept[i];
    const std::size_t offset = Be32(ttc, rec + 8), length = Be32(ttc, rec + 12);
    // A table reaching past the end of the collection makes the whole cut fail rather than copy
    // past the input.
    if (offset + length > ttc.size()) return {};
    std::memcpy(&out[12 + 16 * i], &ttc[rec], 8);  // tag and checksum
    while (out.size() % 4) out.push_back(0);
    // The offset is the table's position in the new file, not in the collection it came from.
    PutBe32(out, 12 + 16 * i + 8, static_cast<std::uint32_t>(out.size()));
    PutBe32(out, 12 + 16 * i + 12, static_cast<std::uint32_t>(length));
    out.insert(out.end(), ttc.begin() + static_cast<std::ptrdiff_t>(offset),
               ttc.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return out;
}

// DefineFont4 body: the little-endian id, a flags byte, the null-terminated name, then the font
// file up to the end of the tag. With flags 0x00 the damaged-data test expects no face and no
// warning, so 0x04 is the flag that makes the data count.
Bytes DefineFont4Body(std::uint16_t id, const std::string& name, const Bytes& data, std::uint8_t flags = 0x04) {
  Bytes body = {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), flags};
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// DefineFont2 without glyphs: a font that names a face only.
Bytes DeviceFont2Body(std::uint16_t id, const std::string& name) {
  // Only the id and name vary; the trailing zero 16-bit value leaves the font without glyphs.
  BitWriter out;
  out.WriteU16(id);
  out.WriteU8(0);
  out.WriteU8(1);
  out.WriteU8(static_cast<std::uint8_t>(name.size()));
  for (char c : name) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU16(0);
  return out.Data();
}

// Field settings; fontId 1 names the DefineFont4 font and 3 the data-less font "Other" that
// FieldMovie also defines.
struct FieldSpec {
  std::uint16_t fontId = 1;
  std::uint16_t height = 600;  // 30 pixels
  bool html = false, useOutlines = true;
  std::string text;
};

Bytes EditTextBody(std::uint16_t id, const FieldSpec& f) {
  BitWriter out;
  out.WriteU16(id);
  // Bounds of 3600 × 1200 twips, 180 × 60 pixels at 20 twips a pixel.
  testsupport::WriteRect(out, {0, 3600, 0, 1200});
  out.WriteU8(0x80 | 0x08 | 0x04 | 0x01);  // text, read-only, colour, font
  // 0x02 turns on HTML text and 0x01 drawing with the font's outlines;
  // HtmlFaceChoosesTheFontOutlinesRequired varies both.
  out.WriteU8(static_cast<std::uint8_t>(0x10 | (f.html ? 0x02 : 0) | (f.useOutlines ? 0x01 : 0)));
  out.WriteU16(f.fontId);
  out.WriteU16(f.height);
  // Text colour as RGBA: opaque black, so glyph stems come out dark on the white stage.
  for (std::uint8_t c : {0, 0, 0, 255}) out.WriteU8(c);
  out.WriteU8(0);  // no variable name
  // Text is written byte by byte and null-terminated, so each test string is plain ASCII.
  for (char c : f.text) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  return out.Data();
}

// A 200 × 100 pixel stage with the field (character 2) at (20, 20) pixels.
Bytes FieldMovie(const Bytes& fontData, const FieldSpec& field, std::uint8_t fontFlags = 0x04) {
  testsupport::SwfWriter swf;
  // 4000 × 2000 twips, which DrawAndMeasure's 200 × 100 surface shows at one pixel per 20 twips.
  swf.stage = {0, 4000, 0, 2000};
  swf.AddTag(91, DefineFont4Body(1, kFourName, fontData, fontFlags));
  swf.AddTag(48, DeviceFont2Body(3, "Other"));
  swf.AddTag(37, EditTextBody(2, field));
  testsupport::Placement place;
  place.depth = 1;
  place.characterId = 2;
  // Moves the field 400 twips (20 px) right and down; the ink checks add the same 400 before
  // dividing by 20.
  place.matrix = testsupport::TestMatrix{1, 0, 0, 1, 400, 400};
  swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

struct Ink {
  // Minimums start far above any pixel and maxX at -1, so Any() turns true only once a pixel is
  // counted.
  int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
  int dark = 0, grey = 0;
  bool Any() const { return maxX >= 0; }
};

// Draws frame 0 at the stage size and measures the ink (pixels darker
// than the white stage).
Ink DrawAndMeasure(const std::shared_ptr<const engine::Movie>& movie) {
  // A surface of the stage's own aspect, so kShowAll maps the stage onto it without margins.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
  cairo_t* cr = cairo_create(surface);
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  player.Draw(cr, 0, 0, 200, 100, engine::ScaleMode::kShowAll);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Ink ink;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      // Byte 1 of an ARGB32 pixel is green on little-endian machines; black text on white lowers
      // it like the other channels.
      const int green = data[y * stride + x * 4 + 1];
      // Green above 235 counts as stage; below 40 as dark ink, anything between (say 100) as grey
      // edge smoothing.
      if (green > 235) continue;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
      (green < 40 ? ink.dark : ink.grey)++;
    }
  cairo_surface_destroy(surface);
  return ink;
}

// The movie's fonts as drawing finds them: DefineFont4 fonts with the faces
// opened from their data.
engine::FontLookup Fonts(const engine::Movie& movie) { return movie.Characters().Fonts(movie.Data()); }

const engine::DeviceFontSet* FaceOf(const engine::Movie& movie, std::uint16_t fontId) {
  // Null when the movie opened no face for the id, as for damaged data or fonts past the face
  // limit.
  return movie.Characters().FontFace(fontId);
}

const engine::EditText& Field(const engine::Movie& movie) {
  const engine::Character* c = movie.Data().Find(2);
  // Throws, as a reference has no null to return when the movie lacks field 2.
  if (!c || !c->editText) throw std::runtime_error("the test movie has no field 2");
  return *c->editText;
}

class FontDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips every test in the fixture on machines without the TrueType file.
    if (!std::filesystem::exists(kTrueTypeFile)) GTEST_SKIP() << "no font file at " << kTrueTypeFile;
    trueType_ = testsupport::ReadFile(kTrueTypeFile);
  }
  Bytes trueType_;
};

}  // namespace

TEST_F(FontDataTest, FieldNamingTheFontDrawsItsGlyphsWhereTheLayoutPutsThem) {
  FieldSpec fieldSpec;
  fieldSpec.text = "HOH";
  auto movie = engine::Movie::Parse(FieldMovie(trueType_, fieldSpec));
  const engine::Font* font = movie->Data().FindFont(1);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->name, kFourName);
  ASSERT_NE(FaceOf(*movie, 1), nullptr) << "FreeType reads the installed font";
  EXPECT_TRUE(movie->Data().warnings.empty());

  const auto layout = engine::LayOutEditText(Field(*movie), Fonts(*movie));
  ASSERT_EQ(layout->pieces.size(), 1u);
  const engine::PlacedText& piece = layout->pieces[0];
  ASSERT_EQ(piece.runs.size(), 1u);
  ASSERT_TRUE(piece.runs[0].face->embedded) << "drawn with the movie's font, not a device face";
  EXPECT_EQ(piece.runs[0].face->family, "Liberation Sans");
  EXPECT_EQ(piece.runs[0].glyphs.size(), 3u);
  // Liberation Sans: H is 0.722 em wide, O 0.778 em.
  EXPECT_NEAR(piece.width, 600 * (0.722 * 2 + 0.778), 6);

  // The ink: H stands on the baseline, from just right of the pen to just
  // left of the advance; caps are 0.729 em high.
  const Ink ink = DrawAndMeasure(movie);
  ASSERT_TRUE(ink.Any());
  // Layout values are twips relative to the field, so a piece.x of 40 puts the left edge at (400 +
  // 40) / 20 = 22 px.
  const double left = (400 + piece.x) / 20, right = left + piece.width / 20;
  const double baseline = (400 + piece.baseline) / 20;
  EXPECT_GE(ink.minX, left);
  EXPECT_LE(ink.minX, left + 4);
  EXPECT_LE(ink.maxX, right);
  EXPECT_GE(ink.maxX, right - 4);
  EXPECT_NEAR(ink.maxY, baseline, 1.5) << "O overshoots the baseline by a fraction of a pixel";
  // The cap tops should stand 0.729 × 30 ≈ 21.9 px above the baseline.
  EXPECT_NEAR(ink.minY, baseline - 0.729 * 30, 1.5);
  EXPECT_GT(ink.dark, 150) << "solid stems";
  EXPECT_GT(ink.grey, 10) << "smoothed like embedded outlines (device text has no grey)";
}

TEST_F(FontDataTest, HtmlFaceChoosesTheFontOutlinesRequired) {
  struct Case {
    const char* what;
    FieldSpec fieldSpec;
    bool embedded;
  } cases[] = {
      {"HTML face names it", {3, 600, true, true, "<font face='Four Embedded'>O</font>"}, true},
      {"HTML face names another", {1, 600, true, true, "<font face='Other'>O</font>"}, false},
      {"field font, no outlines: a device font of that name", {1, 600, false, false, "O"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto movie = engine::Movie::Parse(FieldMovie(trueType_, c.fieldSpec));
    const auto layout = engine::LayOutEditText(Field(*movie), Fonts(*movie));
    // Cases expecting a device face are skipped when no "_sans" device face is installed, as there
    // is then none to check against.
    if (!c.embedded && engine::DeviceFontSet::Get("_sans", false, false)->Empty()) continue;
    ASSERT_EQ(layout->pieces.size(), 1u);
    ASSERT_FALSE(layout->pieces[0].runs.empty());
    EXPECT_EQ(layout->pieces[0].runs[0].face->embedded, c.embedded);
  }
}

TEST_F(FontDataTest, DamagedOrMissingFontDataFallsBackToADeviceFont) {
  // The first 600 bytes of the real font only.
  Bytes cut(trueType_.begin(), trueType_.begin() + 600);
  Bytes garbage(4096);
  // Bytes cycling through i × 131 + 7 modulo 256, which FreeType should not take as a font.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  Bytes badDirectory = trueType_;
  const std::size_t tables = (static_cast<std::size_t>(trueType_[4]) << 8) | trueType_[5];
  // Sets every table record's offset field far beyond the end of the file.
  for (std::size_t i = 0; i < tables; ++i) PutBe32(badDirectory, 12 + 16 * i + 8, 0x7FFFFF00);
  struct Case {
    const char* what;
    Bytes data;
    std::uint8_t flags;
    bool warns;
  } cases[] = {
      {"cut after 600 bytes", cut, 0x04, true},
      {"not a font", garbage, 0x04, true},
      {"table directory pointing outside", badDirectory, 0x04, true},
      {"no font data flag", trueType_, 0x00, false},
  };
  // Checked once; without device faces the fallback text cannot be looked for, so only the face
  // and warning checks run.
  const bool deviceFonts = !engine::DeviceFontSet::Get("_sans", false, false)->Empty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FieldSpec fieldSpec;
    fieldSpec.text = "HOH";
    auto movie = engine::Movie::Parse(FieldMovie(c.data, fieldSpec, c.flags));
    const engine::Font* font = movie->Data().FindFont(1);
    ASSERT_NE(font, nullptr) << "the font keeps its id";
    // In all four cases no face opens, yet the font keeps its id.
    EXPECT_EQ(FaceOf(*movie, 1), nullptr);
    // Only damaged data warns; a font without the data flag is silently a device-font name.
    EXPECT_EQ(!movie->Data().warnings.empty(), c.warns);
    const Ink ink = DrawAndMeasure(movie);
    if (deviceFonts) {
      EXPECT_TRUE(ink.Any()) << "the text still shows, in a device font";
      const auto layout = engine::LayOutEditText(Field(*movie), Fonts(*movie));
      ASSERT_FALSE(layout->pieces.empty());
      ASSERT_FALSE(layout->pieces[0].runs.empty());
      EXPECT_FALSE(layout->pieces[0].runs[0].face->embedded);
    }
  }
}

TEST_F(FontDataTest, AMovieOpensABoundedNumberOfFontFiles) {
  testsupport::SwfWriter swf;
  // Six fonts more than a movie may open faces for; each of the six is expected to add one
  // warning.
  const std::size_t fonts = engine::kMaxFontDataFaces + 6;
  for (std::size_t id = 1; id <= fonts; ++id)
    swf.AddTag(91, DefineFont4Body(static_cast<std::uint16_t>(id), "F" + std::to_string(id), trueType_));
  swf.ShowFrame();
  swf.End();
  auto movie = engine::Movie::Parse(swf.Build());
  for (std::size_t id = 1; id <= fonts; ++id) {
    const engine::Font* font = movie->Data().FindFont(static_cast<std::uint16_t>(id));
    ASSERT_NE(font, nullptr);
    // Fonts are parsed in id order, so ids up to kMaxFontDataFaces get faces and the six after
    // them do not.
    EXPECT_EQ(FaceOf(*movie, static_cast<std::uint16_t>(id)) != nullptr, id <= engine::kMaxFontDataFaces)
        << "font " << id;
  }
  EXPECT_EQ(movie->Data().warnings.size(), 6u);
}

TEST_F(FontDataTest, CffFlavouredOpenTypeFace) {
  if (!std::filesystem::exists(kCffCollection)) GTEST_SKIP() << "no CFF font collection at " << kCffCollection;
  const Bytes otf = FirstFaceOfCollection(testsupport::ReadFile(kCffCollection));
  ASSERT_FALSE(otf.empty());
  // The flavour copied from the face's directory; "OTTO" marks CFF outlines rather than TrueType
  // ones.
  ASSERT_EQ(std::string(otf.begin(), otf.begin() + 4), "OTTO") << "CFF outlines";
  FieldSpec fieldSpec;
  fieldSpec.text = "HOH";
  auto movie = engine::Movie::Parse(FieldMovie(otf, fieldSpec));
  const engine::Font* font = movie->Data().FindFont(1);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(FaceOf(*movie, 1), nullptr);
  const auto layout = engine::LayOutEditText(Field(*movie), Fonts(*movie));
  ASSERT_EQ(layout->pieces.size(), 1u);
  ASSERT_EQ(layout->pieces[0].runs.size(), 1u);
  EXPECT_TRUE(layout->pieces[0].runs[0].face->embedded);
  // Matches by substring, since only part of the face's family name is checked.
  EXPECT_NE(layout->pieces[0].runs[0].face->family.find("Noto Sans CJK"), std::string::npos);
  const Ink ink = DrawAndMeasure(movie);
  ASSERT_TRUE(ink.Any());
  const double left = (400 + layout->pieces[0].x) / 20;
  const double baseline = (400 + layout->pieces[0].baseline) / 20;
  EXPECT_GE(ink.minX, left);
  EXPECT_NEAR(ink.maxY, baseline, 1.5);
  EXPECT_GT(ink.dark, 150);
  EXPECT_GT(ink.grey, 10);
}

TEST(FontTags, NameAndAlignZonesCompleteTheFontTheyName) {
  // DefineFont3 (id 1, two empty glyphs), then its name and zones; tags
  // for a missing font or for a non-font character change nothing.
  BitWriter font;
  font.WriteU16(1);
  font.WriteU8(0x04);
  font.WriteU8(0);
  font.WriteU8(1);
  font.WriteU8('F');
  font.WriteU16(2);
  font.WriteU16(6);
  font.WriteU16(7);
  font.WriteU16(8);
  font.WriteU8(0x10);  // glyph 0: one fill bit, no line bits, end
  font.WriteU8(0x10);
  font.WriteU16('a');
  font.WriteU16('b');
  const Bytes zones = {1, 0, 0x40,  // font 1, medium hint
                       2, 0x00, 0x3C, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01,
                       2, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x00, 0x42, 0x02,
                       2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};  // a third: beyond the glyphs
  testsupport::SwfWriter swf;
  // Tag 75 is DefineFont3, 88 DefineFontName and 73 DefineFontAlignZones.
  swf.AddTag(75, font.Data());
  swf.AddTag(88, {1, 0, 'F', 'u', 'l', 'l', 0, '(', 'c', ')', 0});
  // Names font 9, which no tag defines, so it must leave the movie unchanged and without warnings.
  swf.AddTag(88, {9, 0, 'N', 'o', 'n', 'e', 0, 0});
  swf.AddTag(73, zones);
  // Zones for the undefined font 9, likewise ignored.
  swf.AddTag(73, {9, 0, 0x80, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3});
  swf.ShowFrame();
  swf.End();
  auto movie = engine::Movie::Parse(swf.Build());
  const engine::Font* f = movie->Data().FindFont(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "F");
  EXPECT_EQ(f->displayName, "Full");
  EXPECT_EQ(f->copyright, "(c)");
  EXPECT_EQ(f->csmTableHint, 1);
  ASSERT_EQ(f->alignZones.size(), 2u);
  EXPECT_EQ(f->alignZones[0].position[0], 1.0f);
  EXPECT_EQ(f->alignZones[0].range[0], 2.0f);
  EXPECT_TRUE(f->alignZones[0].maskX);
  EXPECT_FALSE(f->alignZones[0].maskY);
  EXPECT_EQ(f->alignZones[1].position[1], -1.0f);
  EXPECT_EQ(f->alignZones[1].range[1], 3.0f);
  EXPECT_TRUE(f->alignZones[1].maskY);
  // 'b' is the second code in the code table, so it maps to glyph 1.
  EXPECT_EQ(f->GlyphForCode('b'), 1);
  EXPECT_EQ(movie->Data().FindFont(9), nullptr);
  EXPECT_TRUE(movie->Data().warnings.empty());
}
