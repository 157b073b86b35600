// Decoding action records once, and the timeline and display actions
// that reach the fake display list.

#include "engine/parse/action_code.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;
using engine::ActionCode;
using engine::DecodeActions;
using engine::Op;

namespace {

using Lines = std::vector<std::string>;

// Builds a's bytes and decodes them as a movie of the given version.
std::shared_ptr<const ActionCode> Decode(const ActionAssembler& a, int version = 8) {
  const Bytes bytes = a.Build();
  return DecodeActions(bytes.data(), bytes.size(), version);
}

// Only the opcodes, in decoding order.
std::vector<Op> Ops(const ActionCode& code) {
  std::vector<Op> ops;
  for (const auto& ins : code.instructions) ops.push_back(ins.op);
  return ops;
}

TEST(Avm1Bytecode, PushesBecomeOneInstructionEach) {
  ActionAssembler a;
  a.ConstantPool({"alpha", "beta"});
  // Int and Float both decode to the same number push, stored as a double.
  a.Push({"alpha", 1.5, Int{-2}, Float{0.25f}, true, Null{}, Undefined{}, Register{3}, Constant{1}});
  a.Push({"alpha"});
  const auto code = Decode(a);
  EXPECT_EQ(Ops(*code), (std::vector<Op>{Op::kConstantPool, Op::kPushString, Op::kPushNumber, Op::kPushNumber,
                                         Op::kPushNumber, Op::kPushBool, Op::kPushNull, Op::kPushUndefined,
                                         Op::kPushRegister, Op::kPushConstant, Op::kPushString, Op::kEnd}));
  const auto& ins = code->instructions;
  // ins[0] is the ConstantPool, so the pushed values start at index 1 in order; the register and
  // pool entry land in field a of ins[8] and ins[9].
  EXPECT_EQ(ins[2].number, 1.5);
  EXPECT_EQ(ins[3].number, -2);
  EXPECT_EQ(ins[4].number, 0.25);
  EXPECT_EQ(ins[8].a, 3u);
  EXPECT_EQ(ins[9].a, 1u);
  // Literals are kept once: the pool's "alpha" and both pushes share it.
  EXPECT_EQ(ins[1].a, ins[10].a);
  EXPECT_EQ(code->literals.size(), 2u);
  // Pool 0 holds literal indices: "alpha"'s shared index, then 1 for "beta".
  EXPECT_EQ(code->pools.at(0), (std::vector<std::uint32_t>{ins[1].a, 1u}));
  EXPECT_FALSE(code->truncated);
}

TEST(Avm1Bytecode, JumpsPointAtInstructions) {
  ActionAssembler a;
  const auto back = a.NewLabel(), forward = a.NewLabel();
  a.Bind(back).Push({1.0, 2.0}).Jump(forward).Op(kActionPlay).Bind(forward).If(back);
  const auto code = Decode(a);
  EXPECT_EQ(Ops(*code), (std::vector<Op>{Op::kPushNumber, Op::kPushNumber, Op::kJump, Op::kPlay, Op::kIf, Op::kEnd}));
  // Byte offsets become instruction indices: the jump lands on If at 4, and If's backward target
  // is the first push at 0.
  EXPECT_EQ(code->instructions[2].a, 4u);
  EXPECT_EQ(code->instructions[4].a, 0u);
  // Targets outside the list end it.
  ActionAssembler out;
  // The little-endian offsets 0x8000 and 0x7FFF are the most negative and most positive 16-bit
  // jumps, both far outside the code.
  out.Record(kActionJump, {0x00, 0x80}).Record(kActionIf, {0xFF, 0x7F});
  const auto outside = Decode(out);
  // Both targets become 2, the index of the End that closes the list.
  EXPECT_EQ(outside->instructions[0].a, 2u);
  EXPECT_EQ(outside->instructions[1].a, 2u);
  EXPECT_EQ(outside->instructions[2].op, Op::kEnd);
}

TEST(Avm1Bytecode, JumpIntoTheMiddleOfARecordRunsTheBytesThere) {
  // Push "A\x07" holds the byte of Stop, and the string's terminator
  // reads as End: a jump to the Stop byte stops the clip and ends there.
  ActionAssembler a;
  a.Record(kActionJump, {5, 0});  // over Push's code, length, type and the 'A'
  a.Push({"A\x07"});
  a.Push({"after"}).Trace();
  Runner runner;
  // Run returns no lines because End stops the script before "after" is pushed; only the Stop
  // reaches the log.
  EXPECT_TRUE(runner.Run(a).empty());
  EXPECT_EQ(runner.log, (Lines{".stop"}));
}

TEST(Avm1Bytecode, DamagedRecordsEndTheList) {
  ActionAssembler a;
  // "kept" and its Trace decode; the cut jump marks the code truncated and nothing after it is
  // decoded.
  a.Push({"kept"}).Trace().Record(kActionJump, {1});  // a jump without its second byte
  a.Push({"lost"}).Trace();
  const auto code = Decode(a);
  EXPECT_TRUE(code->truncated);
  EXPECT_EQ(Ops(*code), (std::vector<Op>{Op::kPushString, Op::kTrace, Op::kEnd}));
  // A record whose length runs past the data.
  const Bytes cut{kActionPush, 0x40, 0x00, 0x00, 'x'};
  const auto short_ = DecodeActions(cut.data(), cut.size(), 8);
  EXPECT_EQ(Ops(*short_), (std::vector<Op>{Op::kEnd}));
  EXPECT_EQ(Ops(*DecodeActions(nullptr, 0, 8)), (std::vector<Op>{Op::kEnd}));
}

TEST(Avm1Bytecode, FunctionBodiesAreSeparateBlocks) {
  ActionAssembler body;
  const auto loop = body.NewLabel();
  body.Bind(loop).Push({"in"}).Trace().Jump(loop);
  ActionAssembler a;
  a.DefineFunction("f", {"x"}, body).Push({"out"}).Trace();
  const auto code = Decode(a);
  ASSERT_EQ(code->functions.size(), 1u);
  const auto& f = code->functions[0];
  EXPECT_EQ(code->literals[f.name], "f");
  ASSERT_EQ(f.params.size(), 1u);
  EXPECT_EQ(code->literals[f.params[0].name], "x");
  // Main block: DefineFunction, push, trace, end; then the body.
  EXPECT_EQ(code->instructions[f.begin].op, Op::kPushString);
  EXPECT_EQ(code->instructions[f.begin + 2].op, Op::kJump);
  EXPECT_EQ(code->instructions[f.begin + 2].a, f.begin);
  EXPECT_EQ(Ops(*code)[3], Op::kEnd);
  // A body that claims more bytes than there are ends with the data.
  Bytes bytes = ActionAssembler().DefineFunction("g", {}, body).Build(false);
  // The overwritten byte sits two bytes before the body, in the DefineFunction record's body size,
  // so the body claims more bytes than remain.
  bytes[bytes.size() - body.Build(false).size() - 2] = 0xFF;
  const auto clipped = DecodeActions(bytes.data(), bytes.size(), 8);
  ASSERT_EQ(clipped->functions.size(), 1u);
  // The function is still recorded and the list still closes with End.
  EXPECT_EQ(clipped->instructions.back().op, Op::kEnd);
}

TEST(Avm1Bytecode, OldMoviesStringsAreLatin1) {
  ActionAssembler a;
  a.Push({"caf\xE9"});
  // A version 5 string is read as Latin-1: byte E9 becomes é, stored as UTF-8 C3 A9.
  EXPECT_EQ(Decode(a, 5)->literals[0], "caf\xC3\xA9");
  ActionAssembler b;
  b.Push({"caf\xC3\xA9"});
  // Text that is already valid UTF-8 stays as it is, for version 5 as for version 8.
  EXPECT_EQ(Decode(b, 5)->literals[0], "caf\xC3\xA9");
  EXPECT_EQ(Decode(b, 8)->literals[0], "caf\xC3\xA9");
}

TEST(Avm1Bytecode, ConstantPoolsChangeWhileRunning) {
  Runner runner;
  ActionAssembler a;
  a.ConstantPool({"one", "two"}).Push({Constant{1}}).Trace();
  a.ConstantPool({"three"}).Push({Constant{0}}).Trace().Push({Constant{1}}).Trace();
  // The second pool replaces the first, so entry 0 is "three" and entry 1 no longer exists.
  EXPECT_EQ(runner.Run(a), (Lines{"two", "three", "undefined"}));
}

TEST(Avm1Bytecode, TimelineAndDisplayActions) {
  Runner runner;
  // The label "menu" names the root's frame index 4.
  runner.root->labels["menu"] = 4;
  // b's frame index 2 gets a script, which Call "a/b:3" runs because frame numbers in paths count
  // from 1.
  runner.b->scripts[2] = {Decode(ActionAssembler().Push({"frame 3 of b"}).Trace())};
  ActionAssembler a;
  a.GotoFrame(2).Op(kActionPlay).GotoLabel("menu").GotoLabel("nowhere");
  // GotoFrame2 frame numbers count from 1: "3" logs goto 2, "a/b:2" goes to b's index 1, and 1
  // with a bias of 5 logs goto 5.
  a.Push({"3"}).GotoFrame2(true, 0);
  a.Push({"menu"}).GotoFrame2(false, 0);
  a.Push({"a/b:2"}).GotoFrame2(false, 0);
  a.Push({1.0}).GotoFrame2(true, 5);
  a.Push({"a/b:3"}).Op(kActionCall);
  // Property 0 is _x; property 13 reads _name, which is empty for the root.
  a.Push({"a", 0.0, 250.0}).Op(kActionSetProperty);          // a._x = 250
  a.Push({"a", 0.0}).Op(kActionGetProperty).Trace();
  a.Push({"", 13.0}).Op(kActionGetProperty).Trace();         // own _name
  // The clone's depth 16390 is logged as 6, 16384 lower.
  a.Push({"a", "copy", 16390.0}).Op(kActionCloneSprite);
  a.Get("copy").Op(kActionTargetPath).Trace();
  a.Push({"copy"}).Op(kActionRemoveSprite);
  a.Get("a.b").Op(kActionTargetPath).Trace();
  a.Get("a.b._target").Trace();
  // Frame 20 is not loaded, so WaitForFrame skips the next two actions; frame 5 is, so "loaded"
  // traces.
  a.WaitForFrame(20, 2).Push({"skipped"}).Trace();
  a.WaitForFrame(5, 1).Push({"loaded"}).Trace();
  a.GetUrl("page.html", "_blank");
  // Flag 0x40 shows up in the host's record as "target".
  a.Push({"movie.swf", "_level1"}).GetUrl2(0x40);
  EXPECT_EQ(runner.Run(a), (Lines{"frame 3 of b", "250", "", "_level0.copy", "_level0.a.b", "/a/b", "loaded"}));
  EXPECT_EQ(runner.log, (Lines{".goto 2", ".play", ".goto 4", ".goto 2 play", ".goto 4 stop", "b.goto 1 stop",
                               ".goto 5 play", "a._x=250", "a.duplicate copy 6", "copy.remove"}));
  EXPECT_EQ(runner.host.urls, (Lines{"page.html -> _blank method 0", "movie.swf -> _level1 method 0 target"}));
}

TEST(Avm1Bytecode, RandomBytesNeverBreakTheInterpreter) {
  // The fixed seed makes every round reproducible, and the failure message names the round.
  std::mt19937 random(1234);
  Budgets budgets;
  budgets.actionsPerFrame = 5000;
  budgets.heapCells = 20000;
  budgets.stringBytes = 1 << 20;
  for (int round = 0; round < 400; ++round) {
    Bytes bytes(1 + random() % 200);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Bias towards real opcodes so that runs get somewhere.
    for (std::size_t i = 0; i < bytes.size(); i += 1 + random() % 4)
      bytes[i] = static_cast<std::uint8_t>(0x04 + random() % 0x66) | static_cast<std::uint8_t>(random() % 2 ? 0x80 : 0);
    // The version varies from 4 to 8, and decoding uses the runner's version.
    Runner runner(4 + static_cast<int>(random() % 5), budgets);
    auto code = DecodeActions(bytes.data(), bytes.size(), runner.version);
    // The same code runs on the root and on clip a, then timers, collection and traces are
    // exercised before the check.
    runner.vm.BeginFrame();
    runner.vm.RunScript(code, runner.root);
    runner.vm.RunScript(code, runner.a);
    runner.vm.AdvanceTime(1000);
    runner.vm.CollectGarbage();
    runner.vm.TakeTraces();
    // Whatever the bytes did, the interpreter is whole: a plain script runs.
    EXPECT_EQ(runner.Run(ActionAssembler().Push({"ok"}).Trace()), (Lines{"ok"})) << "round " << round;
  }
}

}  // namespace
