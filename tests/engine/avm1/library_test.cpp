// flash.geom, flash.filters, TextFormat and the player's surroundings
// (AsBroadcaster, Key, Stage, Sound, LoadVars).

#include <gtest/gtest.h>

#include "engine/avm1/builtins.h"
#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

// name = new package.Class(args...)
ActionAssembler& NewIn(ActionAssembler& a, const std::string& name, const std::string& package,
                       const std::string& cls, const std::vector<PushValue>& args) {
  // The variable name goes on first so it is still underneath the new object when SetVariable pops
  // value, then name.
  a.Push({name});
  // Arguments go on in reverse so the first argument ends up on top, which is the one NewMethod
  // pops first.
  a.Push(std::vector<PushValue>(args.rbegin(), args.rend()));
  // NewMethod pops the class name, then the package object (resolved through the dotted path by
  // Get), then the count, then that many arguments.
  a.Push({Int{static_cast<std::int32_t>(args.size())}}).Get(package).Push({cls}).Op(kActionNewMethod);
  return a.Op(kActionSetVariable);
}

// Traced values work out as follows: p = (3, 4) has length 5, p.add(q) gives (4, 5), and the
// distance from (3, 4) to (1, 1) is √13 ≈ 3.6055.
TEST(Avm1Library, Geometry) {
  Runner runner;
  ActionAssembler s;
  NewIn(s, "p", "flash.geom", "Point", {3.0, 4.0});
  NewIn(s, "q", "flash.geom", "Point", {1.0, 1.0});
  s.Get("p.length").Trace();
  s.Get("q").Get("p").CallMethod("add", 1).Trace();
  s.Get("q").Get("p").Push({Int{2}}).Get("flash.geom.Point").Push({"distance"}).Op(kActionCallMethod).Trace();
  // The arguments pop as p, q, 0.25, so interpolate(p, q, 0.25) moves a quarter of the way from q
  // toward p: (1, 1) + 0.25 × (2, 3) = (1.5, 1.75).
  s.Push({0.25}).Get("q").Get("p").Push({Int{3}}).Get("flash.geom.Point").Push({"interpolate"});
  s.Op(kActionCallMethod).Trace();
  NewIn(s, "r", "flash.geom", "Rectangle", {0.0, 0.0, 10.0, 20.0});
  // Setting right to 15 keeps x and stretches the width to 15, so r becomes (0, 0, 15, 20).
  s.Get("r").Push({"right", 15.0}).Op(kActionSetMember);
  s.Get("r").Trace();
  NewIn(s, "t", "flash.geom", "Rectangle", {5.0, 5.0, 20.0, 20.0});
  // The overlap of (0..15, 0..20) and (5..25, 5..25) is x 5..15 and y 5..20, which is (5, 5, 10,
  // 15). Their union spans 0..25 on both axes.
  s.Get("t").Get("r").CallMethod("intersection", 1).Trace();
  s.Get("t").Get("r").CallMethod("union", 1).Trace();
  s.Get("q").Get("r").CallMethod("containsPoint", 1).Trace();
  NewIn(s, "m", "flash.geom", "Matrix", {});
  // After scale(2, 3) and translate(10, 0) the matrix is a = 2, d = 3, tx = 10, so
  // transformPoint(1, 1) gives (12, 3). Inverting it gives a = 0.5, d = 1/3, tx = −5.
  CallOn(s, "m", "scale", {2.0, 3.0}).Op(kActionPop);
  CallOn(s, "m", "translate", {10.0, 0.0}).Op(kActionPop);
  s.Get("q").Get("m").CallMethod("transformPoint", 1).Trace();
  CallOn(s, "m", "invert", {}).Op(kActionPop);
  s.Get("m").Trace();
  // createGradientBox replaces every entry. It sets a = 1638.4 / 1638.4 = 1 and d = 819.2 / 1638.4
  // = 0.5. It sets tx = 10 + 1638.4 / 2 = 829.2 and ty = 20 + 819.2 / 2 = 429.6.
  CallOn(s, "m", "createGradientBox", {1638.4, 819.2, 0.0, 10.0, 20.0}).Op(kActionPop);
  s.Get("m").Trace();
  NewIn(s, "c", "flash.geom", "ColorTransform", {});
  // Writing rgb sets the offsets from the colour's bytes and zeroes the multipliers. The red byte
  // 0x33 shows up as redOffset 51. Reading rgb back gives 0x336699 in decimal, 3368601.
  s.Get("c").Push({"rgb", 0x336699 * 1.0}).Op(kActionSetMember);
  s.Get("c.redOffset").Trace();
  s.Get("c.redMultiplier").Trace();
  s.Get("c.rgb").Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"5", "(x=4, y=5)", "3.60555127546399", "(x=1.5, y=1.75)", "(x=0, y=0, w=15, h=20)",
                                  "(x=5, y=5, w=10, h=15)", "(x=0, y=0, w=25, h=25)", "true", "(x=12, y=3)",
                                  "(a=0.5, b=0, c=0, d=0.333333333333333, tx=-5, ty=0)",
                                  "(a=1, b=0, c=0, d=0.5, tx=829.2, ty=429.6)", "51", "0", "3368601"}));
}

TEST(Avm1Library, FiltersKeepTheirDefaultsAndClone) {
  Runner runner;
  ActionAssembler s;
  // The filters are built with few or no arguments, so the traced values are the defaults: blurX 4
  // for BlurFilter, and blurX 6 and inner false for GlowFilter.
  NewIn(s, "blur", "flash.filters", "BlurFilter", {});
  NewIn(s, "glow", "flash.filters", "GlowFilter", {0x00FF00 * 1.0, 0.5});
  s.Get("blur.blurX").Trace();
  s.Get("glow.color").Trace();
  s.Get("glow.alpha").Trace();
  s.Get("glow.blurX").Trace();
  s.Get("glow.inner").Trace();
  // clone must give a new object (strict equality is false) that keeps the colour and is still a
  // GlowFilter instance.
  s.Push({"copy"}).Get("glow").CallMethod("clone", 0).Op(kActionSetVariable);
  s.Get("copy").Get("glow").Op(kActionStrictEquals).Trace();
  s.Get("copy.color").Trace();
  s.Get("copy").Get("flash.filters.GlowFilter").Op(kActionInstanceOf).Trace();
  NewIn(s, "matrix", "flash.filters", "ColorMatrixFilter", {});
  // The ColorMatrixFilter's default matrix holds 20 entries.
  s.Get("matrix.matrix.length").Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"4", "65280", "0.5", "6", "false", "false", "65280", "true", "20"}));
  // The glow object is fetched from the root's property table through the VM's atom and key, so
  // the native FilterClassName can be checked directly. A plain object gives nullptr.
  Object* glow = runner.root->Properties().Find(runner.vm.Key(runner.vm.Atom("glow")))->value.AsObject();
  EXPECT_STREQ(FilterClassName(runner.vm, glow), "GlowFilter");
  EXPECT_EQ(FilterClassName(runner.vm, runner.vm.NewObject()), nullptr);
}

TEST(Avm1Library, BroadcastersAndInertSurroundings) {
  Runner runner;
  ActionAssembler s;
  // AsBroadcaster.initialize(source); source.addListener(listener); source.broadcastMessage("onThing", 5)
  s.Push({"source", Int{0}}).Op(kActionInitObject).Op(kActionSetVariable);
  s.Push({"listener", Int{0}}).Op(kActionInitObject).Op(kActionSetVariable);
  ActionAssembler onThing;
  // The listener's onThing traces "heard " followed by register 1, which holds its parameter n.
  onThing.Push({"heard "}).Push({Register{1}}).Op(kActionAdd2).Trace();
  s.Get("listener").Push({"onThing"}).DefineFunction2("", 2, 0, {{1, "n"}}, onThing).Op(kActionSetMember);
  // AsBroadcaster.initialize(source) is called as a method on the AsBroadcaster object, and its
  // result is discarded.
  s.Get("source").Push({Int{1}}).Get("AsBroadcaster").Push({"initialize"}).Op(kActionCallMethod).Op(kActionPop);
  // addListener and removeListener each trace true. The second broadcast happens after the removal
  // and traces nothing.
  s.Get("listener").Get("source").CallMethod("addListener", 1).Trace();
  CallOn(s, "source", "broadcastMessage", {"onThing", 5.0}).Op(kActionPop);
  s.Get("listener").Get("source").CallMethod("removeListener", 1).Trace();
  CallOn(s, "source", "broadcastMessage", {"onThing", 6.0}).Op(kActionPop);
  // Key.isDown(Key.SPACE) traces false.
  s.Get("Key.SPACE").Get("Key").CallMethod("isDown", 1).Trace();
  s.Get("Stage.width").Trace();
  s.Push({"snd", Int{0}, "Sound"}).Op(kActionNewObject).Op(kActionSetVariable);
  CallOn(s, "snd", "setVolume", {40.0}).Op(kActionPop);
  CallOn(s, "snd", "getVolume", {}).Trace();
  s.Push({"vars", Int{0}, "LoadVars"}).Op(kActionNewObject).Op(kActionSetVariable);
  // decode turns the percent escapes into UTF-8 bytes and each + into a space. The traced name
  // matches the expected line, which holds the same bytes written as an escaped C++ literal.
  CallOn(s, "vars", "decode", {"name=J%C3%BCrgen+K&n=3"}).Op(kActionPop);
  s.Get("vars.name").Trace();
  // load traces false and adds the one warning checked at the end.
  CallOn(s, "vars", "load", {"data.txt"}).Trace();
  // new TextFormat("_sans", 12), with arguments pushed in reverse. bold was never given and reads
  // back as null.
  s.Push({"tf", 12.0, "_sans", Int{2}, "TextFormat"}).Op(kActionNewObject).Op(kActionSetVariable);
  s.Get("tf.font").Trace();
  s.Get("tf.size").Trace();
  s.Get("tf.bold").Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"true", "heard 5", "true", "false", "550", "40", "J\xC3\xBCrgen K", "false",
                                  "_sans", "12", "null"}));
  EXPECT_EQ(runner.Warnings(),
            (Lines{"a script asked to load or send data.txt; the conversion has no network or file access"}));
}

}  // namespace

namespace {

TEST(Avm1Library, MovieClipTimelineMethods) {
  Runner runner;
  // In the log, a label's frame shows as stored (6), while numeric frames from the script show one
  // lower: gotoAndPlay(3) logs 2, and the scene form with "2" logs 1.
  runner.a->labels["menu"] = 6;
  ActionAssembler s;
  CallOn(s, "a", "gotoAndStop", {"menu"}).Op(kActionPop);
  CallOn(s, "a", "gotoAndPlay", {3.0}).Op(kActionPop);
  CallOn(s, "a", "gotoAndStop", {"Scene 1", "2"}).Op(kActionPop);
  CallOn(s, "a.b", "stop", {}).Op(kActionPop);
  // nextFrame on b is logged as a stopping goto to frame 1.
  CallOn(s, "a.b", "nextFrame", {}).Op(kActionPop);
  // The stack holds the init object {_x: 40}, depth 5, name "b2" and count 3, so
  // duplicateMovieClip("b2", 5, init) pops its arguments in that order. The result's target path
  // is traced.
  s.Push({"_x", 40.0, Int{1}}).Op(kActionInitObject).Push({5.0, "b2", Int{3}}).Get("a.b");
  s.Push({"duplicateMovieClip"}).Op(kActionCallMethod).Op(kActionTargetPath).Trace();
  CallOn(s, "a.b2", "removeMovieClip", {}).Op(kActionPop);
  // After removeMovieClip, a.b2 no longer resolves, so typeof gives "undefined".
  s.Get("a.b2").Op(kActionTypeOf).Trace();
  s.Get("a.play").Op(kActionTypeOf).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"_level0.a.b2", "undefined", "function"}));
  EXPECT_EQ(runner.log, (Lines{"a.goto 6 stop", "a.goto 2 play", "a.goto 1 stop", "b.stop", "b.goto 1 stop",
                               "b.duplicate b2 5", "b2._x=40", "b2.remove"}));
}

}  // namespace
