// Functions: DefineFunction2 registers and preloads, arguments, call and
// apply, recursion, constructors; exceptions with try/catch/finally.

#include <gtest/gtest.h>

#include "engine/parse/action_code.h"
#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

// All six preload flags fill registers 1 to 6 with this, arguments, super, _root, _parent and
// _global in that order; p is then mapped to register 7, while q, mapped to register 0, becomes an
// ordinary local instead.
TEST(Avm1Functions, DefineFunction2PreloadsRegistersInOrder) {
  Runner runner;
  const std::uint16_t flags =
      kPreloadThis | kPreloadArguments | kPreloadSuper | kPreloadRoot | kPreloadParent | kPreloadGlobal;
  ActionAssembler body;
  body.Push({Register{1}, "name"}).Op(kActionGetMember).Trace();          // this
  body.Push({Register{2}, "length"}).Op(kActionGetMember).Trace();        // arguments
  body.Push({Register{3}}).Op(kActionTypeOf).Trace();                     // super
  body.Push({Register{4}}).Trace();                                       // _root
  body.Push({Register{5}}).Trace();                                       // _parent of clip a
  body.Push({Register{6}}).Get("_global").Op(kActionStrictEquals).Trace();  // _global
  body.Push({Register{7}}).Trace();                                       // p, in a register
  body.Get("q").Trace();                                                  // q, a local
  body.Get("p").Trace();                                                  // p is no local
  // f is given 8 registers, numbered 0 to 7, so register 12 is past them and traces undefined.
  body.Push({Register{12}}).Trace();                                      // past the registers
  body.Get("arguments").Trace();                                          // preloaded, not a local
  ActionAssembler define;
  define.DefineFunction2("f", 8, flags, {{7, "p"}, {0, "q"}}, body);
  // f is defined while running on clip a, which is why its _parent preload traces the root's
  // "_level0".
  runner.Run(define, runner.a);
  ActionAssembler call;
  // InitObject with count 1 pairs the name and value pushed before it, building o = {name: "the
  // object"}.
  call.Push({"o", "name", "the object", Int{1}}).Op(kActionInitObject).Op(kActionSetVariable);
  // Copying a.f onto o makes o the this value when f is called as o's method.
  call.Get("o").Push({"f"}).Get("a.f").Op(kActionSetMember);
  // With the arguments pushed last first, "first" lands in register 7 as p and "second" in the
  // local q; "third" only counts toward a length of 3.
  call.Push({"third", "second", "first"}).Get("o").CallMethod("f", 3).Op(kActionPop);
  EXPECT_EQ(runner.Run(call), (Lines{"the object", "3", "object", "_level0", "_level0", "true", "first", "second",
                                     "undefined", "undefined", "undefined"}));
}

// A plain DefineFunction gets an arguments object with length, indices and callee; the parameter b
// never passed and the suppressed arguments in g both trace undefined.
TEST(Avm1Functions, ArgumentsOfPlainFunctionsAndSuppression) {
  Runner runner;
  ActionAssembler v1;
  v1.Get("arguments").Push({"length"}).Op(kActionGetMember).Trace();
  v1.Get("arguments").Push({1.0}).Op(kActionGetMember).Trace();
  v1.Get("arguments").Push({"callee"}).Op(kActionGetMember).Get("f").Op(kActionStrictEquals).Trace();
  v1.Get("b").Trace();  // a named parameter never passed
  ActionAssembler suppressed;
  suppressed.Get("arguments").Trace();
  ActionAssembler script;
  script.DefineFunction("f", {"a", "b"}, v1);
  script.DefineFunction2("g", 1, kSuppressArguments, {}, suppressed);
  script.Push({"x"}).CallFunction("f", 1).Op(kActionPop);
  script.CallFunction("g", 0).Op(kActionPop);
  // The frame's four registers.
  script.Push({"r3"}).StoreRegister(3).Op(kActionPop).Push({Register{3}}).Trace();
  // Register 4 is past the frame's four registers, so it traces undefined rather than failing.
  script.Push({Register{4}}).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"1", "undefined", "true", "undefined", "undefined", "r3", "undefined"}));
}

TEST(Avm1Functions, CallApplyRecursionAndConstructors) {
  Runner runner;
  // function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); } with n in register 1
  ActionAssembler fact;
  // If jumps to the recursive branch when n > 1; otherwise the function returns 1.
  const auto recurse = fact.NewLabel();
  fact.Push({Register{1}, 1.0}).Op(kActionGreater).If(recurse).Push({1.0}).Op(kActionReturn);
  // n is pushed twice: one copy stays as the left multiplicand while the other minus 1 goes to
  // fact, so fact(10) traces 3628800.
  fact.Bind(recurse).Push({Register{1}, Register{1}, 1.0}).Op(kActionSubtract).CallFunction("fact", 1);
  fact.Op(kActionMultiply).Op(kActionReturn);
  // function sum(a, b) { return this.base + a + b; }
  ActionAssembler sum;
  // kPreloadThis puts this in register 1, so a and b sit in registers 2 and 3; o.base + 1 + 2
  // gives 103.
  sum.Push({Register{1}, "base"}).Op(kActionGetMember).Push({Register{2}}).Op(kActionAdd2);
  sum.Push({Register{3}}).Op(kActionAdd2).Op(kActionReturn);
  // function F() { this.v = 1; return 5; }
  ActionAssembler ctor;
  ctor.Get("this").Push({"v", 1.0}).Op(kActionSetMember).Push({5.0}).Op(kActionReturn);
  ActionAssembler script;
  script.DefineFunction2("fact", 2, 0, {{1, "n"}}, fact);
  script.DefineFunction2("sum", 4, kPreloadThis, {{2, "a"}, {3, "b"}}, sum);
  script.DefineFunction("F", {}, ctor);
  script.Push({10.0}).CallFunction("fact", 1).Trace();
  script.Push({"o", "base", 100.0, Int{1}}).Op(kActionInitObject).Op(kActionSetVariable);
  // call receives o as this followed by 1 and 2, three arguments in all.
  script.Push({2.0, 1.0}).Get("o").Get("sum").CallMethod("call", 3).Trace();
  // apply receives o and a two-element array built by InitArray, so the sum is 100 + 10 + 20 =
  // 130.
  script.Push({20.0, 10.0, Int{2}}).Op(kActionInitArray).Get("o").Get("sum").CallMethod("apply", 2).Trace();
  // new F() yields the constructed object rather than the 5 that F returns, so its v traces 1.
  script.Push({Int{0}, "F"}).Op(kActionNewObject).Push({"v"}).Op(kActionGetMember).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"3628800", "103", "130", "1"}));
}

// ---- exceptions ----

TEST(Avm1Exceptions, CatchFinallyAndWhatFollows) {
  Runner runner;
  ActionAssembler body, handler, cleanup;
  body.Push({"x"}).Op(kActionThrow).Push({"not reached"}).Trace();
  handler.Push({"caught "}).Get("e").Op(kActionAdd2).Trace();
  cleanup.Push({"finally"}).Trace();
  ActionAssembler script;
  // The Try spec is handler, catch variable name, catch register and finally block; register -1
  // binds the exception to the name e, while the later blocks use an empty name and register 2.
  script.Try(body, {&handler, "e", -1, &cleanup});
  script.Push({"after"}).Trace();
  // The same with the exception in a register and no exception at all.
  ActionAssembler quiet, inRegister;
  quiet.Push({"quiet"}).Trace();
  inRegister.Push({"register "}).Push({Register{2}}).Op(kActionAdd2).Trace();
  // The quiet block throws nothing, so its handler is skipped and only finally runs.
  script.Try(quiet, {&inRegister, "", 2, &cleanup});
  ActionAssembler loud;
  loud.Push({7.0}).Op(kActionThrow);
  // With no finally block, the thrown 7 lands in register 2 and the handler traces "register 7".
  script.Try(loud, {&inRegister, "", 2, nullptr});
  EXPECT_EQ(runner.Run(script), (Lines{"caught x", "finally", "after", "quiet", "finally", "register 7"}));
}

TEST(Avm1Exceptions, ThrowsCrossFunctionsAndRethrowAfterFinally) {
  Runner runner;
  // function boom() { throw new Error("boom"); }
  ActionAssembler boom;
  // Pushes the message, an argument count of 1 and the class name, so NewObject builds an Error
  // whose message is "boom".
  boom.Push({"boom", Int{1}, "Error"}).Op(kActionNewObject).Op(kActionThrow);
  ActionAssembler callBoom;
  callBoom.CallFunction("boom", 0).Op(kActionPop);
  ActionAssembler innerCleanup;
  innerCleanup.Push({"inner finally"}).Trace();
  ActionAssembler inner;
  // With no handler, the inner try only runs its finally block, and the error keeps travelling out
  // to the outer handler.
  inner.Try(callBoom, {nullptr, "", -1, &innerCleanup});
  ActionAssembler handler;
  handler.Get("e").Push({"message"}).Op(kActionGetMember).Trace();
  // The error object traces as its message, which is why "boom" appears twice.
  handler.Get("e").Trace();
  ActionAssembler script;
  script.DefineFunction("boom", {}, boom);
  script.Try(inner, {&handler, "e", -1, nullptr});
  // A throw inside catch still runs finally, then leaves.
  ActionAssembler one, two, fin, outerHandler;
  one.Push({1.0}).Op(kActionThrow);
  two.Push({2.0}).Op(kActionThrow);
  fin.Push({"fin"}).Trace();
  ActionAssembler nested;
  // The handler's throw of 2 replaces the caught 1; fin still runs before 2 leaves for the outer
  // handler.
  nested.Try(one, {&two, "e", -1, &fin});
  outerHandler.Push({"outer "}).Get("e").Op(kActionAdd2).Trace();
  script.Try(nested, {&outerHandler, "e", -1, nullptr});
  EXPECT_EQ(runner.Run(script), (Lines{"inner finally", "boom", "boom", "fin", "outer 2"}));
}

TEST(Avm1Exceptions, ReturnAndJumpsLeaveThroughFinally) {
  Runner runner;
  // function g() { try { return "r"; } finally { trace("fin"); } }
  ActionAssembler returning, fin;
  // The return leaves g through its finally block, so "fin" traces before the caller traces "r",
  // and the trace after the try never runs.
  returning.Push({"r"}).Op(kActionReturn);
  fin.Push({"fin"}).Trace();
  ActionAssembler g;
  g.Try(returning, {nullptr, "", -1, &fin});
  g.Push({"not reached"}).Trace();
  ActionAssembler script;
  script.DefineFunction("g", {}, g);
  script.CallFunction("g", 0).Trace();
  // A jump out of a try block (a break) runs the finally block first.
  ActionAssembler skipped;
  skipped.Push({"skipped"}).Trace();
  const std::size_t skippedSize = skipped.Build(false).size();
  ActionAssembler breaking;
  breaking.Push({"t"}).Trace();
  // The jump passes over the finally code and the "skipped" trace that follow the try block and
  // lands on "after", yet fin must still run on the way out.
  const std::size_t offset = fin.Build(false).size() + skippedSize;
  // The offset is written as a 16-bit operand, low byte first.
  breaking.Record(kActionJump, {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)});
  script.Try(breaking, {nullptr, "", -1, &fin});
  script.Push({"skipped"}).Trace();
  script.Push({"after"}).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"fin", "r", "t", "fin", "after"}));
}

TEST(Avm1Exceptions, UncaughtThrowEndsOnlyThatScript) {
  Runner runner;
  ActionAssembler script;
  script.Push({"before"}).Trace().Push({"bad"}).Op(kActionThrow).Push({"after"}).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"before"}));
  EXPECT_FALSE(runner.lastRunCompleted);
  // The warning names the thrown value, "bad".
  EXPECT_EQ(runner.Warnings(), (Lines{"a script threw bad and nothing caught it"}));
  ActionAssembler next;
  next.Push({"next"}).Trace();
  // A later script on the same Runner runs to its end, so an uncaught throw leaves the Vm usable.
  EXPECT_EQ(runner.Run(next), (Lines{"next"}));
  EXPECT_TRUE(runner.lastRunCompleted);
}

}  // namespace
