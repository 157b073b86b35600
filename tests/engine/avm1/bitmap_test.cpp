// flash.display.BitmapData: pixels, fills, copies, colour transforms,
// thresholds, flood fills, noise, and what goes through the host.

#include <gtest/gtest.h>

#include "engine/avm1/bitmap_data.h"
#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

// name = new flash.display.BitmapData(args...)
ActionAssembler& NewBitmap(ActionAssembler& a, const std::string& name, const std::vector<PushValue>& args) {
  // The variable name goes under the new object so that SetVariable finds it; arguments are pushed
  // last first, then their count, the object flash.display and the class name, as NewMethod
  // expects.
  a.Push({name});
  a.Push(std::vector<PushValue>(args.rbegin(), args.rend()));
  a.Push({Int{static_cast<std::int32_t>(args.size())}}).Get("flash.display").Push({"BitmapData"});
  return a.Op(kActionNewMethod).Op(kActionSetVariable);
}

// pushes new flash.geom.<cls>(args...)
ActionAssembler& Geom(ActionAssembler& a, const std::string& cls, const std::vector<PushValue>& args) {
  // Same stack layout as NewBitmap, but the new object stays on the stack as an argument for a
  // later call.
  a.Push(std::vector<PushValue>(args.rbegin(), args.rend()));
  return a.Push({Int{static_cast<std::int32_t>(args.size())}}).Get("flash.geom").Push({cls}).Op(kActionNewMethod);
}

ActionAssembler& Pixel32(ActionAssembler& a, const std::string& bitmap, double x, double y) {
  return CallOn(a, bitmap, "getPixel32", {x, y}).Trace();
}

TEST(Avm1Bitmap, PixelsFillsAndCopies) {
  Runner runner;
  ActionAssembler s;
  // Transparent 4 x 3 bitmap filled with 0x80FF0000.
  NewBitmap(s, "b", {4.0, 3.0, true, 2164195328.0});  // 0x80FF0000
  s.Get("b.width").Trace();
  Pixel32(s, "b", 0, 0);
  // getPixel drops the alpha: 0x80FF0000 gives 0xFF0000, 16711680.
  CallOn(s, "b", "getPixel", {0.0, 0.0}).Trace();
  // Red and blue become 0 and green 0xFF, with alpha 0x80 kept: 0x8000FF00 is 2147548928.
  CallOn(s, "b", "setPixel", {1.0, 1.0, 65280.0}).Op(kActionPop);  // keeps the alpha
  Pixel32(s, "b", 1, 1);
  Pixel32(s, "b", 9, 9);  // outside: 0
  // An opaque bitmap reads back with full alpha: 0xFF123456 is 4279383126.
  NewBitmap(s, "o", {2.0, 2.0, false, 1193046.0});  // opaque 0x123456
  Pixel32(s, "o", 1, 1);
  // 0x11223344 on an opaque bitmap reads back as 0xFF223344, 4280431428.
  CallOn(s, "o", "setPixel32", {0.0, 0.0, 0x11223344 * 1.0}).Op(kActionPop);  // opaque: alpha stays full
  Pixel32(s, "o", 0, 0);
  // b.fillRect(new Rectangle(1, 0, 2, 2), 0xFF0000FF)
  s.Push({4278190335.0});
  Geom(s, "Rectangle", {1.0, 0.0, 2.0, 2.0});
  s.Get("b").CallMethod("fillRect", 2).Op(kActionPop);
  Pixel32(s, "b", 2, 1);
  Pixel32(s, "b", 0, 0);
  // b.copyPixels(o, o.rectangle, new Point(3, 2))
  Geom(s, "Point", {3.0, 2.0});
  // The point, then o.rectangle, then o are pushed, for three arguments in order; only o's pixel
  // (0, 0), which is 0xFF223344, lands inside b, at (3, 2).
  s.Get("o.rectangle").Get("o").Push({Int{3}}).Get("b").Push({"copyPixels"}).Op(kActionCallMethod).Op(kActionPop);
  Pixel32(s, "b", 3, 2);
  // clone is independent
  s.Push({"c"}).Get("b").CallMethod("clone", 0).Op(kActionSetVariable);
  CallOn(s, "c", "setPixel32", {0.0, 0.0, 0.0}).Op(kActionPop);
  Pixel32(s, "b", 0, 0);
  Pixel32(s, "c", 0, 0);
  CallOn(s, "c", "dispose", {}).Op(kActionPop);
  s.Get("c.width").Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"4", "2164195328", "16711680", "2147548928", "0", "4279383126", "4280431428",
                                  "4278190335", "2164195328", "4280431428", "2164195328", "0", "-1"}));
}

TEST(Avm1Bitmap, TransformsThresholdsAndFloodFill) {
  Runner runner;
  ActionAssembler s;
  // The red multiplier -1 and offset 255 turn red 128 into 127: 0xFF7F8080 is 4286546048.
  NewBitmap(s, "b", {3.0, 3.0, true, 4286611584.0});  // 0xFF808080
  // Invert red: redMultiplier -1, redOffset 255
  Geom(s, "ColorTransform", {-1.0, 1.0, 1.0, 1.0, 255.0, 0.0, 0.0, 0.0});
  s.Get("b.rectangle").Get("b").CallMethod("colorTransform", 2).Op(kActionPop);
  Pixel32(s, "b", 2, 2);
  // Pixels whose green is below 0x90 become blue: all nine.
  s.Push({true, 65280.0, 4278190335.0, 0x9000 * 1.0, "<"});
  Geom(s, "Point", {0.0, 0.0});
  s.Get("b.rectangle").Get("b").Push({Int{8}}).Get("b").Push({"threshold"}).Op(kActionCallMethod).Trace();
  Pixel32(s, "b", 1, 1);
  // A wall of red down the middle column; flood fill on the left side.
  for (int y = 0; y < 3; ++y) CallOn(s, "b", "setPixel32", {1.0, static_cast<double>(y), 4294901760.0}).Op(kActionPop);
  CallOn(s, "b", "floodFill", {0.0, 0.0, 4294967295.0}).Op(kActionPop);
  Pixel32(s, "b", 0, 2);
  Pixel32(s, "b", 2, 2);
  EXPECT_EQ(runner.Run(s), (Lines{"4286546048", "9", "4278190335", "4294967295", "4278190335"}));
}

TEST(Avm1Bitmap, NoiseIsReproducibleAndInRange) {
  Runner runner;
  ActionAssembler s;
  NewBitmap(s, "n", {16.0, 16.0, false, 0.0});
  // Same seed and arguments for n and m, so their pixels must be equal; with grey set, red equals
  // blue, and alpha is 0xFF as the bitmap is opaque.
  CallOn(s, "n", "noise", {42.0, 100.0, 110.0, 7.0, true}).Op(kActionPop);
  NewBitmap(s, "m", {16.0, 16.0, false, 0.0});
  CallOn(s, "m", "noise", {42.0, 100.0, 110.0, 7.0, true}).Op(kActionPop);
  NewBitmap(s, "p", {32.0, 32.0, true, 0.0});
  // The test checks only the green channel, which must reach below 110 and above 146.
  CallOn(s, "p", "perlinNoise", {8.0, 8.0, 3.0, 7.0, false, true, 15.0, false}).Op(kActionPop);
  runner.Run(s);
  auto pixels = [&](const char* name) {
    // Reads the bitmap straight from the root object after the script has run, to compare the
    // pixel arrays themselves.
    const Value v = runner.vm.GetMember(Value::Obj(runner.root), name);
    return AsBitmapData(v)->Pixels()->Pixels();
  };
  const auto n = pixels("n");
  EXPECT_EQ(n, pixels("m"));
  bool varied = false;
  for (std::uint32_t px : n) {
    const std::uint32_t red = (px >> 16) & 0xFF;
    EXPECT_GE(red, 100u);
    EXPECT_LE(red, 110u);
    EXPECT_EQ(red, px & 0xFF);  // grey
    EXPECT_EQ(px >> 24, 0xFFu);
    varied = varied || red != ((n[0] >> 16) & 0xFF);
  }
  EXPECT_TRUE(varied);
  const auto p = pixels("p");
  std::uint32_t low = 255, high = 0;
  for (std::uint32_t px : p) {
    low = std::min(low, (px >> 8) & 0xFF);
    high = std::max(high, (px >> 8) & 0xFF);
  }
  EXPECT_LT(low, 110u);  // fractal noise spreads around the middle
  EXPECT_GT(high, 146u);
}

TEST(Avm1Bitmap, HostDrawingLibraryBitmapsAndLimits) {
  Runner runner;
  ActionAssembler s;
  NewBitmap(s, "src", {1.0, 1.0, true, 4278255360.0});  // green
  NewBitmap(s, "dst", {3.0, 3.0, true, 0.0});
  // The matrix moves by (2, 1), so src's one green pixel lands at dst's (2, 1).
  Geom(s, "Matrix", {1.0, 0.0, 0.0, 1.0, 2.0, 1.0});
  s.Get("src").Get("dst").CallMethod("draw", 2).Op(kActionPop);
  Pixel32(s, "dst", 2, 1);
  // Drawing a clip is not done by the fake host, giving the first warning.
  s.Get("_root").Get("dst").CallMethod("draw", 1).Op(kActionPop);  // the fake host draws only bitmaps
  // The library bitmap "checker" is 2 x 2, as the pixel count below shows; its pixel (1, 0) reads
  // white.
  s.Push({"k", "checker", Int{1}}).Get("flash.display.BitmapData").Push({"loadBitmap"}).Op(kActionCallMethod);
  s.Op(kActionSetVariable);
  Pixel32(s, "k", 1, 0);
  // An unknown library name gives undefined.
  s.Push({"missing", Int{1}}).Get("flash.display.BitmapData").Push({"loadBitmap"}).Op(kActionCallMethod).Trace();
  // 5000 wide is over the 2880 limit: the second warning is given, and the width reads -1.
  NewBitmap(s, "huge", {5000.0, 10.0});
  s.Get("huge.width").Trace();
  // 2880 x 2880 is at the limit and is made.
  NewBitmap(s, "big", {2880.0, 2880.0});
  EXPECT_EQ(runner.Run(s), (Lines{"4278255360", "4294967295", "undefined", "-1"}));
  EXPECT_EQ(runner.Warnings(), (Lines{"BitmapData.draw could not draw its source",
                                      "a script made a BitmapData of 5000 x 10 pixels; bitmaps are 1 to 2880 pixels a side"}));
  // Counted pixels: big 2880 x 2880, src 1, dst 9 and k 4; the refused bitmap counts nothing.
  EXPECT_EQ(runner.vm.PixelAccountOf()->used, 2880u * 2880u + 1 + 9 + 4);
  ActionAssembler dispose;
  CallOn(dispose, "big", "dispose", {}).Op(kActionPop);
  runner.Run(dispose);
  // Disposing big gives back its pixels, leaving 1 + 9 + 4.
  EXPECT_EQ(runner.vm.PixelAccountOf()->used, 14u);
}

}  // namespace
