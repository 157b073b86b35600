// Hostile scripts: every budget ends the running scripts with a warning
// and leaves the interpreter usable; collections keep what is reachable.

#include <gtest/gtest.h>

#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

ActionAssembler Forever() {
  ActionAssembler s;
  const auto top = s.NewLabel();
  s.Bind(top).Jump(top);
  return s;
}

ActionAssembler Hello() {
  ActionAssembler s;
  s.Push({"hello"}).Trace();
  return s;
}

// True when any line holds text as a substring, so a test can match a warning without its full
// wording.
bool Mentions(const Lines& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(Avm1Budgets, RunawayLoopEndsOnlyThatFrame) {
  Budgets budgets;
  budgets.actionsPerFrame = 10000;
  Runner runner(8, budgets);
  // A label bound to its own jump is a one-instruction loop with no exit, so only a budget can
  // stop it.
  runner.Run(Forever());
  // lastRunCompleted is false because the budget ended the run before the script reached its End.
  EXPECT_FALSE(runner.lastRunCompleted);
  EXPECT_TRUE(Mentions(runner.Warnings(), "a frame's scripts ran more than 10000 instructions"));
  // The next frame starts with a fresh budget.
  EXPECT_EQ(runner.Run(Hello()), (Lines{"hello"}));
  EXPECT_TRUE(runner.lastRunCompleted);
}

TEST(Avm1Budgets, SpentMovieBudgetStopsTheScriptsForGood) {
  Budgets budgets;
  budgets.actionsPerFrame = 10000;
  budgets.actionsPerMovie = 25000;
  Runner runner(8, budgets);
  // Each of the three frames spends its 10000-instruction frame budget, so the 25000 for the movie
  // run out during the third frame and the scripts are disabled from then on.
  for (int frame = 0; frame < 3; ++frame) runner.Run(Forever());
  EXPECT_TRUE(runner.vm.Disabled());
  EXPECT_TRUE(Mentions(runner.Warnings(), "the movie's scripts are stopped"));
  EXPECT_TRUE(runner.Run(Hello()).empty());
  EXPECT_FALSE(runner.lastRunCompleted);
  // The count may pass the movie budget by at most one, the instruction that crossed it.
  EXPECT_LE(runner.vm.InstructionsRun(), 25001u);
}

TEST(Avm1Budgets, RecursionStopsAtTheCallDepth) {
  Runner runner;
  ActionAssembler body;
  // The body raises depth by one and then calls f again, so each call nests one level deeper than
  // the last.
  body.Push({"depth"}).Get("depth").Op(kActionIncrement).Op(kActionSetVariable);
  body.CallFunction("f", 0);
  ActionAssembler s;
  s.Set("depth", 0.0);
  s.DefineFunction("f", {}, body);
  s.CallFunction("f", 0);
  runner.Run(s);
  EXPECT_FALSE(runner.lastRunCompleted);
  EXPECT_TRUE(Mentions(runner.Warnings(), "nest deeper than 256 levels"));
  ActionAssembler check;
  check.Get("depth").Trace();
  // 255 is how many times the body's increment ran before the depth limit refused the next call;
  // depth keeps that value after the script was ended.
  EXPECT_EQ(runner.Run(check), (Lines{"255"}));
}

TEST(Avm1Budgets, GetterLoopEndsTheOuterScriptToo) {
  Budgets budgets;
  budgets.actionsPerFrame = 20000;
  Runner runner(8, budgets);
  ActionAssembler use;  // _root.addProperty("x", function () { for (;;); }, null); x;
  // Arguments go on the stack last first: null for the setter, the looping getter, then the name
  // "x"; addProperty's result is popped.
  use.Push({Null{}}).DefineFunction("", {}, Forever()).Push({"x"});
  use.Get("_root").CallMethod("addProperty", 3).Op(kActionPop);
  use.Push({"before"}).Trace();
  // Reading x runs the getter, and its overrun ends this outer script as well, so "after" never
  // traces.
  use.Get("x").Op(kActionPop);
  use.Push({"after"}).Trace();
  EXPECT_EQ(runner.Run(use), (Lines{"before"}));
  EXPECT_FALSE(runner.lastRunCompleted);
}

TEST(Avm1Budgets, ArrayLengthStringBytesAndStack) {
  {
    Runner runner;
    ActionAssembler s;
    s.Push({"a", Int{0}}).Op(kActionInitArray).Op(kActionSetVariable);
    // A length of 1e9 would make a billion elements, which the array budget refuses, ending the
    // script before the trace.
    s.Get("a").Push({"length", 1e9}).Op(kActionSetMember);
    s.Push({"not reached"}).Trace();
    EXPECT_TRUE(runner.Run(s).empty());
    EXPECT_TRUE(Mentions(runner.Warnings(), "an array grew past"));
  }
  {
    Budgets budgets;
    budgets.stringBytes = 1 << 20;
    Runner runner(8, budgets);
    ActionAssembler s;  // s = "x"; forever s = s + s;
    s.Set("s", "x");
    const auto top = s.NewLabel();
    // Each pass doubles s: after k passes it holds 2^k bytes, so by the 21st pass s alone is past
    // 1048576 bytes.
    s.Bind(top).Push({"s"}).Get("s").Get("s").Op(kActionAdd2).Op(kActionSetVariable).Jump(top);
    runner.Run(s);
    EXPECT_TRUE(Mentions(runner.Warnings(), "strings take more than 1048576 bytes"));
  }
  {
    Runner runner;
    ActionAssembler s;  // push forever
    const auto top = s.NewLabel();
    s.Bind(top).Push({1.0}).Jump(top);
    runner.Run(s);
    EXPECT_TRUE(Mentions(runner.Warnings(), "operand stack"));
    // A new run after the stack overflow starts with a usable stack.
    EXPECT_EQ(runner.Run(Hello()), (Lines{"hello"}));
  }
}

// for (i = 0; i < n; i++) { head = {next: head, v: i}; garbage = {g: i}; }
ActionAssembler BuildList(double n) {
  ActionAssembler s;
  s.Set("i", 0.0);
  s.Push({"head", Null{}}).Op(kActionSetVariable);
  const auto top = s.NewLabel(), done = s.NewLabel();
  s.Bind(top).Get("i").Push({n}).Op(kActionLess2).Op(kActionNot).If(done);
  // InitObject takes the pair count from the top, then name, value pairs, so each node links to
  // the previous head; the object on the next line is replaced on the following pass and nothing
  // keeps it.
  s.Push({"head", "next"}).Get("head").Push({"v"}).Get("i").Push({Int{2}}).Op(kActionInitObject).Op(kActionSetVariable);
  s.Push({"garbage", "g"}).Get("i").Push({Int{1}}).Op(kActionInitObject).Op(kActionSetVariable);
  s.Push({"i"}).Get("i").Op(kActionIncrement).Op(kActionSetVariable).Jump(top);
  s.Bind(done);
  return s;
}

TEST(Avm1Budgets, CollectionsKeepReachableObjects) {
  Budgets budgets;
  budgets.heapCells = 60000;
  Runner runner(8, budgets);
  runner.Run(BuildList(20000));
  ASSERT_TRUE(runner.lastRunCompleted);  // 40 000 objects made, half of them garbage
  // Sum the list: every node survived the collections made while it grew.
  ActionAssembler sum;
  sum.Set("total", 0.0);
  const auto top = sum.NewLabel(), done = sum.NewLabel();
  // The walk stops when Equals2 finds head equal to null, the value the list started from.
  sum.Bind(top).Get("head").Push({Null{}}).Op(kActionEquals2).If(done);
  sum.Push({"total"}).Get("total").Get("head").Push({"v"}).Op(kActionGetMember).Op(kActionAdd2);
  sum.Op(kActionSetVariable);
  sum.Push({"head"}).Get("head").Push({"next"}).Op(kActionGetMember).Op(kActionSetVariable).Jump(top);
  sum.Bind(done).Get("total").Trace();
  // 0 + 1 + ... + 19999 = 19999 · 20000 / 2 = 199990000, so each node's v was added exactly once.
  EXPECT_EQ(runner.Run(sum), (Lines{"199990000"}));
  // The walk left head null, so the list is unreachable and a collection leaves fewer than 10000
  // cells.
  runner.vm.CollectGarbage();
  EXPECT_LT(runner.vm.heap().CellCount(), 10000u);
  // Too many live objects: the heap budget ends the script.
  runner.Run(BuildList(100000));
  EXPECT_FALSE(runner.lastRunCompleted);
  EXPECT_TRUE(Mentions(runner.Warnings(), "more than 60000 objects and strings"));
}

}  // namespace
