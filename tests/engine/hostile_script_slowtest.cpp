// Hostile scripts played through the player with the budgets a conversion
// uses: an endless loop, endless recursion, a string doubled without end
// and an array grown without end each end their own frame's scripts with
// a warning, and the next frame's scripts and timeline still play and draw.
// Slow: the endless loop runs the whole frame budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "tests/support/action_assembler.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

ActionAssembler EndlessLoop() {
  ActionAssembler a;
  const auto top = a.NewLabel();
  a.Bind(top).Push({"i"}).Get("i").Op(kActionIncrement).Op(kActionSetVariable).Jump(top);
  return a;
}

ActionAssembler EndlessRecursion() {
  ActionAssembler body;
  body.CallFunction("dive", 0).Op(kActionPop);
  ActionAssembler a;
  a.DefineFunction("dive", {}, body);
  return a.CallFunction("dive", 0).Op(kActionPop);
}

ActionAssembler StringDoubling() {
  ActionAssembler a;
  const auto top = a.NewLabel();
  a.Set("s", "0123456789abcdef");
  a.Bind(top).Push({"s"}).Get("s").Get("s").Op(kActionAdd2).Op(kActionSetVariable).Jump(top);
  return a;
}

ActionAssembler ArrayGrowing() {
  ActionAssembler a;
  const auto top = a.NewLabel();
  a.Push({"list", Int{0}}).Op(kActionInitArray).Op(kActionSetVariable);
  // list[list.length] = list.length, forever.
  a.Bind(top).Get("list").Get("list.length").Get("list.length").Op(kActionSetMember).Jump(top);
  return a;
}

// Frame 0 runs `hostile`; frame 1 traces and places a red square, so that
// the conversion's next page shows what the timeline and scripts made.
std::shared_ptr<const engine::Movie> HostileMovie(const ActionAssembler& hostile) {
  SwfWriter swf;
  swf.version = 8;
  swf.stage = {0, 2000, 0, 1000};
  swf.SetBackgroundColor(40, 40, 40);
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 255, 0, 0}));
  swf.AddTag(12, hostile.Build());
  swf.ShowFrame();
  Placement square;
  square.depth = 1;
  square.characterId = 1;
  square.matrix = TestMatrix{10, 0, 0, 10, 400, 400};
  swf.AddTag(PlaceObjectCode(square), PlaceObjectBody(square));
  swf.AddTag(12, ActionAssembler().Push({"next frame"}).Trace().Build());
  swf.ShowFrame();
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

TEST(HostileScripts, EndTheirFrameWithAWarningAndTheMoviePlaysOn) {
  struct Case {
    const char* what;
    ActionAssembler script;
    const char* warning;  // what the warning names
  } cases[] = {
      {"endless loop", EndlessLoop(), "instructions"},
      {"endless recursion", EndlessRecursion(), "deeper than 256"},
      {"string doubling", StringDoubling(), "strings take more than"},
      {"array growing", ArrayGrowing(), "array grew past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto movie = HostileMovie(c.script);
    engine::Player player;
    player.LoadMovie(0, movie);
    player.GotoFrame(1);
    const std::vector<std::string> warnings = player.TakeScriptWarnings();
    ASSERT_EQ(warnings.size(), 1u) << "the stopped script is reported";
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(player.TakeScriptTraces(), (std::vector<std::string>{"next frame"}));
    const auto image = engine::RenderFrameImage(movie, 1, 100, 50);
    EXPECT_EQ(ImagePixel(image.get(), 25, 25), 0xFFFF0000u) << "frame 1's square";
  }
}

}  // namespace
