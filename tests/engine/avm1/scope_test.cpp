// Variables: timelines, paths, the scope chain, `with`, closures, case
// rules by version and tellTarget.

#include <gtest/gtest.h>

#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

// obj.member onto the stack
ActionAssembler& Member(ActionAssembler& a, const std::string& object, const std::string& member) {
  return a.Get(object).Push({member}).Op(kActionGetMember);
}

TEST(Avm1Scope, TimelineVariablesAndPaths) {
  Runner runner;
  ActionAssembler onRoot;
  onRoot.Set("x", 5.0);
  runner.Run(onRoot);

  ActionAssembler onA;
  onA.Get("_root.x").Trace();      // dot path from a variable
  onA.Get("_parent.x").Trace();    // a's parent is the root
  onA.Set("b.v", "deep");          // member of a child clip
  onA.Get("/a/b:v").Trace();       // slash path with a variable
  onA.Get("_level0.a.b.v").Trace();
  onA.Get("x").Trace();            // not a's variable, not global
  onA.Get("this").Trace();
  EXPECT_EQ(runner.Run(onA, runner.a), (Lines{"5", "5", "deep", "deep", "undefined", "_level0.a"}));
}

TEST(Avm1Scope, NamesIgnoreCaseBeforeSwf7) {
  for (int version : {6, 7}) {
    Runner runner(version);
    ActionAssembler script;
    script.Set("Foo", 1.0);
    script.Get("foo").Trace();
    Member(script, "_ROOT", "FOO").Trace();
    EXPECT_EQ(runner.Run(script), version == 6 ? (Lines{"1", "1"}) : (Lines{"undefined", "undefined"}))
        << "SWF " << version;
  }
}

TEST(Avm1Scope, WithReadsAndWritesTheObjectFirst) {
  Runner runner;
  ActionAssembler script;
  script.Push({"o", "x", 1.0, Int{1}}).Op(kActionInitObject).Op(kActionSetVariable);
  ActionAssembler body;
  body.Get("x").Trace();
  body.Set("x", 2.0);  // o has x: o.x changes
  body.Set("y", 3.0);  // o has no y: the timeline gets it
  script.Get("o").With(body);
  Member(script, "o", "x").Trace();
  Member(script, "o", "y").Trace();
  script.Get("y").Trace();
  script.Get("x").Trace();  // the with object is gone again
  EXPECT_EQ(runner.Run(script), (Lines{"1", "2", "undefined", "3", "undefined"}));
}

TEST(Avm1Scope, ClosuresKeepTheirActivation) {
  Runner runner;
  // function make() { var n = 0; return function () { n = n + 1; return n; }; }
  ActionAssembler inner;
  inner.Push({"n"}).Get("n").Push({1.0}).Op(kActionAdd2).Op(kActionSetVariable).Get("n").Op(kActionReturn);
  ActionAssembler make;
  make.Push({"n", 0.0}).Op(kActionDefineLocal).DefineFunction("", {}, inner).Op(kActionReturn);
  ActionAssembler script;
  script.DefineFunction("make", {}, make);
  script.Push({"c1", Int{0}, "make"}).Op(kActionCallFunction).Op(kActionSetVariable);
  script.Push({"c2", Int{0}, "make"}).Op(kActionCallFunction).Op(kActionSetVariable);
  script.CallFunction("c1", 0).Op(kActionPop);
  script.CallFunction("c1", 0).Trace();
  script.CallFunction("c2", 0).Trace();
  script.Get("n").Trace();  // the locals never reached the timeline
  EXPECT_EQ(runner.Run(script), (Lines{"2", "1", "undefined"}));
}

TEST(Avm1Scope, UndeclaredAssignmentInAFunctionGoesToItsTimeline) {
  Runner runner;
  ActionAssembler body;
  body.Set("made", "here");
  body.Push({"local", 1.0}).Op(kActionDefineLocal);
  ActionAssembler define;
  define.DefineFunction("f", {}, body);
  runner.Run(define, runner.a);  // defined on clip a
  ActionAssembler call;
  call.Get("a.f").Push({Int{0}}).Op(kActionStackSwap).Push({Undefined{}}).Op(kActionCallMethod).Op(kActionPop);
  Member(call, "a", "made").Trace();
  call.Get("made").Trace();
  Member(call, "a", "local").Trace();
  EXPECT_EQ(runner.Run(call), (Lines{"here", "undefined", "undefined"}));
}

TEST(Avm1Scope, GlobalsAreFoundLastAndNotOverwrittenByPlainAssignment) {
  Runner runner;
  ActionAssembler script;
  script.Get("_global").Push({"g", "global"}).Op(kActionSetMember);
  script.Get("g").Trace();
  script.Set("g", "timeline");
  script.Get("g").Trace();
  Member(script, "_global", "g").Trace();
  script.Push({"g"}).Op(kActionDelete2).Trace();
  script.Get("g").Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"global", "timeline", "global", "true", "global"}));
}

TEST(Avm1Scope, TellTargetMovesTimelineActionsAndVariables) {
  Runner runner;
  runner.a->labels["end"] = 7;
  ActionAssembler script;
  script.Set("v", "root");
  script.SetTarget("a");
  script.Op(kActionStop);
  script.GotoLabel("end");
  script.Set("v", "on a");
  script.SetTarget("b");  // relative to the script's own timeline: there is no root.b
  script.Op(kActionPlay);
  script.SetTarget("");
  script.Op(kActionStop);
  script.Get("v").Trace();
  Member(script, "a", "v").Trace();
  // SetTarget2 with a clip value, and a path with "..".
  script.Get("a.b").Op(kActionSetTarget2);
  script.GotoFrame(3);
  script.SetTarget("/a/b/..");
  script.Op(kActionNextFrame);
  EXPECT_EQ(runner.Run(script), (Lines{"root", "on a"}));
  EXPECT_EQ(runner.log, (Lines{"a.stop", "a.goto 7", ".stop", "b.goto 3", "a.goto 8 stop"}));
}

TEST(Avm1Scope, ThisOfMethodsAndPlainCalls) {
  Runner runner;
  ActionAssembler body;
  body.Get("this").Trace();
  ActionAssembler script;
  script.DefineFunction("show", {}, body);
  script.Push({"o", "name", "o", Int{1}}).Op(kActionInitObject).Op(kActionSetVariable);
  // o.toString = function () { return "object o"; }
  ActionAssembler text;
  text.Push({"object o"}).Op(kActionReturn);
  script.Get("o").Push({"toString"}).DefineFunction("", {}, text).Op(kActionSetMember);
  script.Get("o").Push({"show"}).Get("show").Op(kActionSetMember);
  script.Get("o").CallMethod("show", 0).Op(kActionPop);
  script.CallFunction("show", 0).Op(kActionPop);
  EXPECT_EQ(runner.Run(script), (Lines{"object o", "_level0"}));
}

TEST(Avm1Scope, DefineLocalInFramesGoesToTheTimeline) {
  Runner runner;
  ActionAssembler script;
  script.Push({"v", 3.0}).Op(kActionDefineLocal);
  script.Push({"w"}).Op(kActionDefineLocal2);
  Member(script, "_root", "v").Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"3"}));
  EXPECT_NE(runner.root->Properties().Find(runner.vm.Key(runner.vm.Atom("w"))), nullptr);
}

}  // namespace
