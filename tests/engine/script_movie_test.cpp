// Movies whose pictures their ActionScript builds, played and drawn through
// the player: the drawing API, library clips attached by name, text fields
// a script creates and fills, BitmapData attached to a clip, and what a
// root stop() leaves alone. The scripts are assembled here; every expected
// pixel follows from them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "tests/support/action_assembler.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

struct Tag {
  int code;
  Bytes body;
};

constexpr int kDoAction = 12, kExportAssets = 56;

// Stage 100 × 50 pixels on dark grey; the root's frames run `scripts`,
// after `definitions` and the frame's own tags.
std::shared_ptr<const engine::Movie> ScriptMovie(const std::vector<ActionAssembler>& scripts,
                                                 const std::vector<Tag>& definitions = {},
                                                 const std::vector<std::vector<Tag>>& frameTags = {}) {
  SwfWriter swf;
  swf.version = 8;
  swf.stage = {0, 2000, 0, 1000};
  swf.SetBackgroundColor(40, 40, 40);
  for (const Tag& tag : definitions) swf.AddTag(tag.code, tag.body);
  for (std::size_t f = 0; f < scripts.size(); ++f) {
    if (f < frameTags.size())
      for (const Tag& tag : frameTags[f]) swf.AddTag(tag.code, tag.body);
    if (scripts[f].Size() > 0) swf.AddTag(kDoAction, scripts[f].Build());
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

// object.method(args...), its result dropped. `object` is a variable path.
ActionAssembler& Call(ActionAssembler& a, const std::string& object, const std::string& method,
                      const std::vector<PushValue>& args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push({*it});
  a.Get(object);
  a.CallMethod(method, static_cast<int>(args.size()));
  return a.Op(kActionPop);
}

// object.name = value (value on top of what the assembler pushed before).
ActionAssembler& SetMember(ActionAssembler& a, const std::string& object, const std::string& name, PushValue value) {
  a.Get(object);
  a.Push({name, value});
  return a.Op(kActionSetMember);
}

// new flash.<package>.<cls>(args...) stored in variable `into`.
ActionAssembler& NewFlash(ActionAssembler& a, const std::string& into, const std::string& package,
                          const std::string& cls, const std::vector<PushValue>& args) {
  a.Push({into});
  for (auto it = args.rbegin(); it != args.rend(); ++it) a.Push({*it});
  a.Push({Int{static_cast<std::int32_t>(args.size())}});
  a.Get("flash");
  a.Push({package});
  a.Op(kActionGetMember);
  a.Push({cls});
  a.Op(kActionNewMethod);
  return a.Op(kActionSetVariable);
}

// A filled square drawn with the drawing API on `clip`.
ActionAssembler& Square(ActionAssembler& a, const std::string& clip, double color, double x, double y,
                        double side) {
  Call(a, clip, "beginFill", {color, 100.0});
  Call(a, clip, "moveTo", {x, y});
  Call(a, clip, "lineTo", {x + side, y});
  Call(a, clip, "lineTo", {x + side, y + side});
  Call(a, clip, "lineTo", {x, y + side});
  Call(a, clip, "lineTo", {x, y});
  return Call(a, clip, "endFill", {});
}

struct Rgb {
  int r, g, b;
};

Rgb At(cairo_surface_t* image, int x, int y) {
  const Color c = ImageColor(image, x, y);
  return {c.r, c.g, c.b};
}

void ExpectColor(cairo_surface_t* image, int x, int y, Rgb expected, const std::string& what) {
  const Rgb got = At(image, x, y);
  EXPECT_TRUE(std::abs(got.r - expected.r) <= 2 && std::abs(got.g - expected.g) <= 2 &&
              std::abs(got.b - expected.b) <= 2)
      << what << " at (" << x << "," << y << "): got (" << got.r << "," << got.g << "," << got.b << "), expected ("
      << expected.r << "," << expected.g << "," << expected.b << ")";
}

constexpr Rgb kStage{40, 40, 40}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

engine::Surface Frame(const std::shared_ptr<const engine::Movie>& movie, int frame) {
  return engine::RenderFrameImage(movie, frame, 100, 50);
}

// Draws on `art` a red square of `side` pixels with a blue 10-pixel square
// at (blueX, blueY), and places `clip` at (10, 5).
ActionAssembler& RedWithBlueSquare(ActionAssembler& a, const std::string& clip, const std::string& art, double side,
                                   double blueX, double blueY) {
  Square(a, art, double{0xFF0000}, 0, 0, side);
  Square(a, art, double{0x0000FF}, blueX, blueY, 10);
  SetMember(a, clip, "_x", 10.0);
  return SetMember(a, clip, "_y", 5.0);
}

// clip.property = new flash.geom.Rectangle(rectangle...).
ActionAssembler& SetRectangle(ActionAssembler& a, const std::string& clip, const std::string& property,
                              const std::vector<PushValue>& rectangle) {
  NewFlash(a, "rectangle", "geom", "Rectangle", rectangle);
  a.Get(clip).Push({property}).Get("rectangle");
  return a.Op(kActionSetMember);
}

// What the scripts of frames 0..frame trace.
std::vector<std::string> TracesUpTo(const std::shared_ptr<const engine::Movie>& movie, int frame) {
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(frame);
  return player.TakeScriptTraces();
}

struct PixelCheck {
  int frame, x, y;
  Rgb color;
  const char* what;
};

// Each check's pixel in its frame of `movie`.
void ExpectPixels(const std::shared_ptr<const engine::Movie>& movie, const std::vector<PixelCheck>& checks) {
  std::map<int, engine::Surface> frames;
  for (const PixelCheck& check : checks) {
    if (!frames.count(check.frame)) frames.emplace(check.frame, Frame(movie, check.frame));
    ExpectColor(frames.at(check.frame).get(), check.x, check.y, check.color,
                "frame " + std::to_string(check.frame) + ", " + check.what);
  }
}

TEST(ScriptMovies, DrawingApiOnTheRootAndOnAnEmptyClip) {
  ActionAssembler first;
  Square(first, "_root", double{0xFF0000}, 10, 10, 20);
  ActionAssembler second;
  // A clip made empty, drawn into, then moved and scaled by its properties.
  Call(second, "_root", "createEmptyMovieClip", {"pad", 5.0});
  Square(second, "pad", double{0x00FF00}, 0, 0, 10);
  SetMember(second, "pad", "_x", 60.0);
  SetMember(second, "pad", "_y", 10.0);
  SetMember(second, "pad", "_xscale", 200.0);
  auto movie = ScriptMovie({first, second});

  auto one = Frame(movie, 0);
  ExpectColor(one.get(), 20, 20, kRed, "root drawing");
  ExpectColor(one.get(), 35, 20, kStage, "outside the root drawing");
  ExpectColor(one.get(), 65, 15, kStage, "the clip before its frame");
  auto two = Frame(movie, 1);
  ExpectColor(two.get(), 20, 20, kRed, "root drawing kept");
  ExpectColor(two.get(), 62, 15, kGreen, "clip drawing at its _x");
  ExpectColor(two.get(), 78, 15, kGreen, "clip drawing widened by _xscale");
  ExpectColor(two.get(), 82, 15, kStage, "right of the widened clip");
  ExpectColor(two.get(), 65, 22, kStage, "below the clip");
}

TEST(ScriptMovies, AttachMoviePlacesLibraryClipsByTheirLinkageName) {
  // Sprite 10 shows blue bitmap 1 as a 10 × 10 square; it is exported as
  // "tile" and never placed by the timeline.
  std::vector<Tag> definitions;
  definitions.push_back({kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 0, 0, 255})});
  Placement square;
  square.depth = 1;
  square.characterId = 1;
  square.matrix = TestMatrix{10, 0, 0, 10, 0, 0};
  Bytes inner = EncodeTag(PlaceObjectCode(square), PlaceObjectBody(square));
  const Bytes show = EncodeTag(kTagShowFrame, {});
  inner.insert(inner.end(), show.begin(), show.end());
  definitions.push_back({kTagDefineSprite, SpriteBody(10, 1, inner)});
  Bytes exports = {1, 0, 10, 0};
  for (char c : std::string("tile")) exports.push_back(static_cast<std::uint8_t>(c));
  exports.push_back(0);
  definitions.push_back({kExportAssets, exports});

  ActionAssembler script;
  // Two copies with init objects placing them; a third by an unknown
  // name attaches nothing.
  for (const auto& [name, depth, x] : {std::tuple{"a", 1.0, 5.0}, std::tuple{"b", 2.0, 70.0}}) {
    script.Push({"_x", x, "_y", 30.0, Int{2}}).Op(kActionInitObject);
    script.Push({depth, name, "tile", Int{4}});
    script.Get("_root");
    script.Push({"attachMovie"}).Op(kActionCallMethod).Op(kActionPop);
  }
  Call(script, "_root", "attachMovie", {"nothing", "c", 3.0});
  SetMember(script, "b", "_yscale", 50.0);
  script.Push({"attached "}).Get("a._name").Op(kActionAdd2).Push({" "}).Op(kActionAdd2);
  script.Get("c").Op(kActionTypeOf).Op(kActionAdd2).Trace();
  auto movie = ScriptMovie({script}, definitions);

  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  EXPECT_EQ(player.TakeScriptTraces(), (std::vector<std::string>{"attached a undefined"}));
  auto image = Frame(movie, 0);
  ExpectColor(image.get(), 10, 35, kBlue, "first copy");
  ExpectColor(image.get(), 75, 32, kBlue, "second copy");
  ExpectColor(image.get(), 75, 37, kStage, "second copy, halved in height");
  ExpectColor(image.get(), 40, 35, kStage, "between the copies");
}

TEST(ScriptMovies, TextFieldsMadeAndFilledByScript) {
  ActionAssembler script;
  Call(script, "_root", "createTextField", {"label", 1.0, 0.0, 0.0, 100.0, 50.0});
  script.Push({"format", Int{0}, "TextFormat"}).Op(kActionNewObject).Op(kActionSetVariable);
  SetMember(script, "format", "size", 40.0);
  SetMember(script, "format", "color", double{0xFF0000});
  script.Get("format");
  script.Get("label");
  script.CallMethod("setNewTextFormat", 1).Op(kActionPop);
  SetMember(script, "label", "text", "MMMM");
  script.Push({"width "}).Get("label.textWidth").Op(kActionAdd2).Trace();
  auto movie = ScriptMovie({ActionAssembler().Push({"blank"}).Op(kActionPop), script});

  auto RedPixels = [&](int frame) {
    auto image = Frame(movie, frame);
    int red = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) {
        const Rgb c = At(image.get(), x, y);
        red += c.r > 150 && c.g < 90 && c.b < 90;
      }
    return red;
  };
  EXPECT_EQ(RedPixels(0), 0);
  EXPECT_GT(RedPixels(1), 100) << "the field's red text";

  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(1);
  const std::vector<std::string> traces = player.TakeScriptTraces();
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0], "width 0") << "the laid-out text has a width";
}

// Four 18-pixel lines, red, green, blue and yellow, in a 50-pixel field:
// two lines fit, so the field scrolls to line 3 at most; scrolled there,
// blue shows at the top and the lines above are cut off.
TEST(ScriptMovies, TextFieldScrollShowsTheScrolledLineAtTheTop) {
  ActionAssembler fill;
  Call(fill, "_root", "createTextField", {"lines", 1.0, 0.0, 0.0, 100.0, 50.0});
  SetMember(fill, "lines", "multiline", true);
  SetMember(fill, "lines", "html", true);
  std::string html;
  for (const char* color : {"#FF0000", "#00FF00", "#0000FF", "#FFFF00"})
    html += std::string("<p><font size=\"18\" color=\"") + color + "\">MMMM</font></p>";
  SetMember(fill, "lines", "htmlText", html);
  fill.Push({"before "}).Get("lines.scroll").Op(kActionAdd2).Push({" "}).Op(kActionAdd2);
  fill.Get("lines.maxscroll").Op(kActionAdd2).Push({" "}).Op(kActionAdd2);
  fill.Get("lines.bottomScroll").Op(kActionAdd2).Trace();
  ActionAssembler scroll;
  SetMember(scroll, "lines", "scroll", 99.0);
  scroll.Push({"clamped "}).Get("lines.scroll").Op(kActionAdd2).Trace();
  SetMember(scroll, "lines", "scroll", 3.0);
  scroll.Push({"after "}).Get("lines.scroll").Op(kActionAdd2).Push({" "}).Op(kActionAdd2);
  scroll.Get("lines.bottomScroll").Op(kActionAdd2).Trace();
  auto movie = ScriptMovie({fill, scroll});

  // Pixels of each line's colour in rows [top, bottom).
  auto Count = [&](int frame, int top, int bottom) {
    auto image = Frame(movie, frame);
    std::array<int, 4> counts{};
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 100; ++x) {
        const Rgb c = At(image.get(), x, y);
        const bool r = c.r > 150, g = c.g > 150, b = c.b > 150;
        counts[0] += r && !g && !b;
        counts[1] += !r && g && !b;
        counts[2] += !r && !g && b;
        counts[3] += r && g && !b;
      }
    return counts;
  };
  const auto unscrolled = Count(0, 0, 20);
  EXPECT_GT(unscrolled[0], 30) << "red first line at the top";
  EXPECT_EQ(unscrolled[2], 0);
  const auto scrolledTop = Count(1, 0, 20), scrolledAll = Count(1, 0, 50);
  EXPECT_GT(scrolledTop[2], 30) << "blue third line at the top once scrolled";
  EXPECT_EQ(scrolledAll[0], 0) << "the first line is cut off above the box";
  EXPECT_EQ(scrolledAll[1], 0) << "the second line is cut off above the box";
  EXPECT_GT(scrolledAll[3], 30) << "the yellow fourth line below the third";

  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(1);
  EXPECT_EQ(player.TakeScriptTraces(), (std::vector<std::string>{"before 1 3 2", "clamped 3", "after 3 4"}));
}

// A red 60-pixel square masked by a 20-pixel square clip at (30, 10): red
// shows only inside the mask, the mask's own green is not drawn; after
// setMask(null) the whole square shows again, and the green square over it.
TEST(ScriptMovies, SetMaskShowsTheClipOnlyWhereTheMaskCovers) {
  ActionAssembler masked;
  Call(masked, "_root", "createEmptyMovieClip", {"content", 1.0});
  Square(masked, "content", double{0xFF0000}, 0, 0, 60);
  Call(masked, "_root", "createEmptyMovieClip", {"shade", 2.0});
  Square(masked, "shade", double{0x00FF00}, 0, 0, 20);
  SetMember(masked, "shade", "_x", 30.0);
  SetMember(masked, "shade", "_y", 10.0);
  masked.Get("shade").Get("content").CallMethod("setMask", 1).Op(kActionPop);
  ActionAssembler unmasked;
  Call(unmasked, "content", "setMask", {Null{}});
  auto movie = ScriptMovie({masked, unmasked});

  auto image = Frame(movie, 0);
  ExpectColor(image.get(), 40, 20, kRed, "inside the mask");
  ExpectColor(image.get(), 10, 20, kStage, "the square outside the mask");
  ExpectColor(image.get(), 40, 40, kStage, "below the mask");
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_LT(At(image.get(), x, y).g, 100) << "the mask is not drawn, at " << x << "," << y;
  auto removed = Frame(movie, 1);
  ExpectColor(removed.get(), 10, 20, kRed, "the whole square once the mask is removed");
  ExpectColor(removed.get(), 40, 20, kGreen, "the former mask drawn again");
}

// A clip at (10, 5) holding a red 60-pixel square with a blue 10-pixel
// square at (20, 10): scrollRect (20, 10, 30, 20) shows that part of it,
// its corner (the blue square) at the clip's origin, cut to 30 × 20
// pixels; set to undefined, the whole clip shows again in its place.
TEST(ScriptMovies, ScrollRectCutsAndMovesTheClip) {
  ActionAssembler scrolled;
  Call(scrolled, "_root", "createEmptyMovieClip", {"content", 1.0});
  RedWithBlueSquare(scrolled, "content", "content", 60, 20, 10);
  SetRectangle(scrolled, "content", "scrollRect", {20.0, 10.0, 30.0, 20.0});
  scrolled.Push({"rect "}).Get("content.scrollRect.x").Op(kActionAdd2).Push({" "}).Op(kActionAdd2);
  scrolled.Get("content.scrollRect.height").Op(kActionAdd2).Trace();
  ActionAssembler removed;
  SetMember(removed, "content", "scrollRect", Undefined{});
  auto movie = ScriptMovie({scrolled, removed});

  ExpectPixels(movie, {
      {0, 15, 10, kBlue, "the rectangle's corner at the clip's origin"},
      {0, 30, 20, kRed, "inside the rectangle"},
      {0, 45, 20, kStage, "right of the rectangle's width"},
      {0, 30, 28, kStage, "below the rectangle's height"},
      {0, 5, 10, kStage, "left of the clip"},
      {1, 15, 10, kRed, "the clip unscrolled"},
      {1, 35, 20, kBlue, "the blue square in its own place"},
      {1, 45, 40, kRed, "the clip uncut"},
  });

  EXPECT_EQ(TracesUpTo(movie, 0), (std::vector<std::string>{"rect 20 20"}));
}

// A 40-pixel red square with a blue 10-pixel corner, in a clip at
// (10, 5) stretched to twice its width: with scale9Grid (10, 10, 20, 20)
// the corner keeps its 10 pixels and the middle takes the stretch; with
// the grid removed the corner is stretched with the rest.
TEST(ScriptMovies, Scale9GridSetByScriptKeepsTheCorners) {
  ActionAssembler gridded;
  Call(gridded, "_root", "createEmptyMovieClip", {"panel", 1.0});
  Call(gridded, "panel", "createEmptyMovieClip", {"art", 1.0});
  RedWithBlueSquare(gridded, "panel", "panel.art", 40, 0, 0);
  SetMember(gridded, "panel", "_xscale", 200.0);
  SetRectangle(gridded, "panel", "scale9Grid", {10.0, 10.0, 20.0, 20.0});
  gridded.Push({"grid "}).Get("panel.scale9Grid.width").Op(kActionAdd2).Trace();
  ActionAssembler plain;
  SetMember(plain, "panel", "scale9Grid", Undefined{});
  auto movie = ScriptMovie({gridded, plain});

  ExpectPixels(movie, {
      {0, 15, 10, kBlue, "the corner"},
      {0, 25, 10, kRed, "the corner keeps its width"},
      {0, 87, 30, kRed, "the right edge at twice the width"},
      {0, 92, 30, kStage, "right of the stretched clip"},
      {1, 25, 10, kBlue, "the corner stretched without the grid"},
  });

  EXPECT_EQ(TracesUpTo(movie, 0), (std::vector<std::string>{"grid 20"}));
}

TEST(ScriptMovies, BitmapDataAttachedToAClip) {
  ActionAssembler script;
  NewFlash(script, "pixels", "display", "BitmapData", {20.0, 20.0, false, double{0x0000FF}});
  NewFlash(script, "corner", "geom", "Rectangle", {0.0, 0.0, 10.0, 10.0});
  script.Push({double{0xFFFF00}}).Get("corner");
  script.Get("pixels").CallMethod("fillRect", 2).Op(kActionPop);
  Call(script, "pixels", "setPixel", {19.0, 19.0, double{0x00FF00}});
  Call(script, "_root", "createEmptyMovieClip", {"holder", 1.0});
  script.Push({1.0}).Get("pixels");
  script.Get("holder").CallMethod("attachBitmap", 2).Op(kActionPop);
  SetMember(script, "holder", "_x", 50.0);
  script.Push({"pixel "}).Push({5.0, 5.0}).Get("pixels").CallMethod("getPixel", 2).Op(kActionAdd2).Trace();
  auto movie = ScriptMovie({script});
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  EXPECT_EQ(player.TakeScriptTraces(), (std::vector<std::string>{"pixel 16776960"}));
  auto image = Frame(movie, 0);
  ExpectColor(image.get(), 55, 5, kYellow, "filled rectangle");
  ExpectColor(image.get(), 65, 15, kBlue, "the bitmap's own colour");
  ExpectColor(image.get(), 69, 19, kGreen, "a pixel set by script");
  ExpectColor(image.get(), 45, 5, kStage, "left of the clip");
  ExpectColor(image.get(), 75, 5, kStage, "right of the bitmap");
}

TEST(ScriptMovies, RootStopLeavesTheCaptureOnItsFrame) {
  // The root stops on frame 0 and jumps back from frame 1; page i still
  // shows frame i, whose timeline places the red square.
  std::vector<Tag> definitions = {{kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 255, 0, 0})}};
  Placement square;
  square.depth = 1;
  square.characterId = 1;
  square.matrix = TestMatrix{10, 0, 0, 10, 20 * 20, 20 * 20};
  auto movie = ScriptMovie({ActionAssembler().Op(kActionStop), ActionAssembler().GotoFrame(0).Op(kActionStop)},
                           definitions, {{}, {{PlaceObjectCode(square), PlaceObjectBody(square)}}});
  ExpectColor(Frame(movie, 0).get(), 25, 25, kStage, "frame 0");
  ExpectColor(Frame(movie, 1).get(), 25, 25, kRed, "frame 1 after a stop");
}

TEST(ScriptMovies, ScriptWarningsAndTracesReachThePlayer) {
  ActionAssembler script;
  script.Push({"hello"}).Trace();
  script.GetUrl("http://example.com/", "_blank");
  script.Push({"oops"}).Op(kActionThrow);
  auto movie = ScriptMovie({script, script});
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(1);
  EXPECT_EQ(player.TakeScriptTraces(), (std::vector<std::string>{"hello", "hello"}));
  const std::vector<std::string> warnings = player.TakeScriptWarnings();
  ASSERT_EQ(warnings.size(), 2u) << "each warning once, however often its script runs";
  EXPECT_NE(warnings[0].find("http://example.com/"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("oops"), std::string::npos) << warnings[1];
}

}  // namespace
