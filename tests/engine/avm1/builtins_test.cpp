// The built-ins that need no display list: Array, String, Number, Boolean,
// Math, Date, Error, the global functions and the timers.

#include <gtest/gtest.h>

#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

using Lines = std::vector<std::string>;

// name = [values...]
ActionAssembler& SetArray(ActionAssembler& a, const std::string& name, const std::vector<PushValue>& values) {
  // InitArray takes the count from the top and then the elements with element 0 nearest the top,
  // so pushing the values reversed gives name = [values...] in the order written.
  a.Push({name});
  a.Push(std::vector<PushValue>(values.rbegin(), values.rend()));
  a.Push({Int{static_cast<std::int32_t>(values.size())}}).Op(kActionInitArray);
  return a.Op(kActionSetVariable);
}

TEST(Avm1Builtins, ArrayEditing) {
  Runner runner;
  ActionAssembler s;
  SetArray(s, "a", {1.0, 2.0, 3.0});
  CallOn(s, "a", "push", {4.0, 5.0}).Trace();             // 5
  CallOn(s, "a", "pop", {}).Trace();                      // 5
  CallOn(s, "a", "shift", {}).Trace();                    // 1
  CallOn(s, "a", "unshift", {0.0}).Trace();               // 4
  s.Get("a").Trace();                                     // 0,2,3,4
  // splice removes 2 and 3 from index 1, returns them, and puts x, y and z in their place.
  CallOn(s, "a", "splice", {1.0, 2.0, "x", "y", "z"}).Trace();  // 2,3
  s.Get("a").Trace();                                     // 0,x,y,z,4
  CallOn(s, "a", "slice", {-2.0}).Trace();                // z,4
  CallOn(s, "a", "join", {"-"}).Trace();
  CallOn(s, "a", "reverse", {}).Trace();
  SetArray(s, "b", {"q"});
  // concat adds each argument after b's single element.
  CallOn(s, "b", "concat", {7.0, "r"}).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"5", "5", "1", "4", "0,2,3,4", "2,3", "0,x,y,z,4", "z,4", "0-x-y-z-4",
                                  "4,z,y,x,0", "q,7,r"}));
}

TEST(Avm1Builtins, ArraySorting) {
  Runner runner;
  ActionAssembler s;
  SetArray(s, "n", {10.0, 9.0, 1.0, 100.0});
  // A text sort compares "100" and "9" by characters, so 9 comes last.
  CallOn(s, "n", "sort", {}).Trace();               // as text
  CallOn(s, "n", "sort", {16.0}).Trace();           // NUMERIC
  CallOn(s, "n", "sort", {18.0}).Trace();           // NUMERIC | DESCENDING
  // After the descending sort n is 100,10,9,1, so ascending order reads indices 3,2,1,0.
  CallOn(s, "n", "sort", {24.0}).Trace();           // NUMERIC | RETURNINDEXEDARRAY: the array stays
  s.Get("n").Trace();
  SetArray(s, "d", {"b", "a", "b"});
  // With a duplicate present, UNIQUESORT returns 0 instead of the array.
  CallOn(s, "d", "sort", {4.0}).Trace();            // UNIQUESORT with a duplicate
  SetArray(s, "w", {"b", "C", "a"});
  // Ignoring case puts C after b.
  CallOn(s, "w", "sort", {1.0}).Trace();            // CASEINSENSITIVE
  // A comparator: descending by number.
  ActionAssembler compare;
  // Registers 1 and 2 hold x and y, so returning y − x sorts from high to low.
  compare.Push({Register{2}, Register{1}}).Op(kActionSubtract).Op(kActionReturn);
  s.Push({"byNumber"}).DefineFunction2("", 3, 0, {{1, "x"}, {2, "y"}}, compare).Op(kActionSetVariable);
  s.Get("byNumber").Get("n").CallMethod("sort", 1).Trace();
  // A comparator that answers nonsense must not break anything.
  ActionAssembler liar;
  liar.Push({1.0}).Op(kActionReturn);
  s.Push({"liar"}).DefineFunction("", {}, liar).Op(kActionSetVariable);
  // Only the length is traced: a comparator that always answers 1 must still return and keep all
  // four elements.
  s.Get("liar").Get("n").CallMethod("sort", 1).Push({"length"}).Op(kActionGetMember).Trace();
  // sortOn a field.
  s.Push({"people"});
  // Each object is pushed as name, value pairs followed by the pair count 2; InitArray with count
  // 3 then makes the three objects people's elements.
  s.Push({"name", "Bo", "age", 30.0, Int{2}}).Op(kActionInitObject);
  s.Push({"name", "Al", "age", 4.0, Int{2}}).Op(kActionInitObject);
  s.Push({"name", "Cy", "age", 20.0, Int{2}}).Op(kActionInitObject);
  s.Push({Int{3}}).Op(kActionInitArray).Op(kActionSetVariable);
  // Sorting by age numerically puts Al, aged 4, first; sorting by name then leaves Cy last, at
  // index 2.
  CallOn(s, "people", "sortOn", {"age", 16.0}).Op(kActionPop);
  s.Get("people").Push({0.0}).Op(kActionGetMember).Push({"name"}).Op(kActionGetMember).Trace();
  CallOn(s, "people", "sortOn", {"name"}).Op(kActionPop);
  s.Get("people").Push({2.0}).Op(kActionGetMember).Push({"name"}).Op(kActionGetMember).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"1,10,100,9", "1,9,10,100", "100,10,9,1", "3,2,1,0", "100,10,9,1", "0", "a,b,C",
                                  "100,10,9,1", "4", "Al", "Cy"}));
}

TEST(Avm1Builtins, StringMethodsCountUtf16Units) {
  Runner runner;
  ActionAssembler s;
  // The text is UTF-8: é and ö take two bytes each but one UTF-16 unit, so the length is 11, not
  // 13.
  s.Set("t", "h\xC3\xA9llo w\xC3\xB6rld");
  s.Get("t").Push({"length"}).Op(kActionGetMember).Trace();  // 11
  CallOn(s, "t", "charAt", {1.0}).Trace();
  // 233 is é's UTF-16 code, not its first UTF-8 byte.
  CallOn(s, "t", "charCodeAt", {1.0}).Trace();
  CallOn(s, "t", "indexOf", {"o"}).Trace();
  // ö is not o, so the last "o" is the one at 4, and a search from 5 finds none: -1.
  CallOn(s, "t", "lastIndexOf", {"o"}).Trace();
  CallOn(s, "t", "indexOf", {"o", 5.0}).Trace();
  // With length 11, slice(-5, -1) is slice(6, 10).
  CallOn(s, "t", "slice", {-5.0, -1.0}).Trace();
  // substring swaps reversed bounds, so (5, 1) reads as (1, 5).
  CallOn(s, "t", "substring", {5.0, 1.0}).Trace();
  // substr(-3, 2) starts three units from the end, at 8.
  CallOn(s, "t", "substr", {-3.0, 2.0}).Trace();
  CallOn(s, "t", "toUpperCase", {}).Trace();
  // Splitting at each l gives "hé", "", "o wör", "d"; a limit of 2 keeps the first two, and an
  // empty separator gives one element per unit, 11.
  CallOn(s, "t", "split", {"l"}).Trace();
  CallOn(s, "t", "split", {"l", 2.0}).Trace();
  CallOn(s, "t", "split", {""}).Push({"length"}).Op(kActionGetMember).Trace();
  // After the count, 72 is popped first and 105 second, so the result is "Hi".
  s.Push({105.0, 72.0, Int{2}, "String"}).Op(kActionGetVariable).Push({"fromCharCode"}).Op(kActionCallMethod).Trace();
  s.Push({"abc", Int{1}, "String"}).Op(kActionNewObject).Push({"length"}).Op(kActionGetMember).Trace();
  CallOn(s, "t", "concat", {1.0, true}).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"11", "\xC3\xA9", "233", "4", "4", "-1", "w\xC3\xB6rl", "\xC3\xA9llo", "rl",
                                  "H\xC3\x89LLO W\xC3\x96RLD", "h\xC3\xA9,,o w\xC3\xB6r,d", "h\xC3\xA9,", "11", "Hi", "3",
                                  "h\xC3\xA9llo w\xC3\xB6rld1true"}));
}

TEST(Avm1Builtins, NumbersBooleansMathAndErrors) {
  Runner runner(7);
  ActionAssembler s;
  // The converted number is popped, so this leaves no trace.
  s.Push({255.0}).Op(kActionToNumber).Op(kActionPop);
  s.Set("n", 255.0);
  CallOn(s, "n", "toString", {16.0}).Trace();
  // Called as a function, Number("12") yields a number, so adding 1 gives 13, not "121".
  s.Push({"12", Int{1}, "Number"}).Op(kActionCallFunction).Push({1.0}).Op(kActionAdd2).Trace();
  // The Number object converts to 5 in the addition, giving 6.
  s.Push({5.0, Int{1}, "Number"}).Op(kActionNewObject).Push({1.0}).Op(kActionAdd2).Trace();
  s.Push({"", Int{1}, "Boolean"}).Op(kActionCallFunction).Trace();
  // Math.round takes halves towards positive infinity, so -2.5 rounds to -2.
  s.Push({-2.5, Int{1}}).Get("Math").Push({"round"}).Op(kActionCallMethod).Trace();
  s.Push({3.0, 7.0, -1.0, Int{3}}).Get("Math").Push({"max"}).Op(kActionCallMethod).Trace();
  // Math.min with no arguments gives Infinity.
  s.Push({Int{0}}).Get("Math").Push({"min"}).Op(kActionCallMethod).Trace();
  s.Push({"boom", Int{1}, "Error"}).Op(kActionNewObject).Op(kActionToString).Trace();
  s.Push({Int{0}, "Object"}).Op(kActionNewObject).Op(kActionToString).Trace();
  // The Object constructor itself converts to "[type Function]", unlike a new object's "[object
  // Object]".
  s.Get("Object").Op(kActionToString).Trace();
  // MAX_VALUE prints with 15 significant digits.
  s.Get("Number").Push({"MAX_VALUE"}).Op(kActionGetMember).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"ff", "13", "6", "false", "-2", "7", "Infinity", "boom", "[object Object]",
                                  "[type Function]", "1.79769313486232e+308"}));
}

TEST(Avm1Builtins, RandomIsTheSameOnEveryRun) {
  // Each draw builds a fresh Runner, so equal results across two calls show the sequence does not
  // depend on earlier runs.
  auto draw = [] {
    Runner runner;
    ActionAssembler s;
    for (int i = 0; i < 3; ++i) s.Push({Int{0}}).Get("Math").Push({"random"}).Op(kActionCallMethod).Trace();
    // RandomNumber(1000) gives the fourth line; only the three Math.random values are
    // range-checked.
    s.Push({1000.0}).Op(kActionRandomNumber).Trace();
    return runner.Run(s);
  };
  const Lines first = draw();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first, draw());
  // Consecutive draws must differ, so an answer that never changes fails here.
  EXPECT_NE(first[0], first[1]);
  for (int i = 0; i < 3; ++i) {
    const double v = std::stod(first[static_cast<std::size_t>(i)]);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
}

TEST(Avm1Builtins, DatesUseTheInjectedClockAndZone) {
  // The runner starts at 1e12 ms (2001-09-09 01:46:40 UTC), two hours east.
  Runner runner;
  ActionAssembler s;
  s.Push({"d", Int{0}, "Date"}).Op(kActionNewObject).Op(kActionSetVariable);
  // Months count from 0, so September is 8; day 0 is Sunday; the local hour 3 is UTC hour 1 plus
  // the two hours, which getTimezoneOffset reports as -120 minutes.
  for (const char* getter : {"getFullYear", "getMonth", "getDate", "getDay", "getHours", "getUTCHours",
                             "getMinutes", "getTimezoneOffset", "getTime"})
    CallOn(s, "d", getter, {}).Trace();
  s.Get("d").Op(kActionToString).Trace();
  // new Date(2000, 0, 31) is local midnight; setMonth(1) rolls Feb 31 to Mar 2.
  s.Push({"e", 31.0, 0.0, 2000.0, Int{3}, "Date"}).Op(kActionNewObject).Op(kActionSetVariable);
  // Local midnight two hours east is 22:00 UTC the day before: 949276800000 − 7200000 =
  // 949269600000.
  CallOn(s, "e", "getTime", {}).Trace();
  // 2000 is a leap year, so February has 29 days and day 31 rolls two days into March.
  CallOn(s, "e", "setMonth", {1.0}).Op(kActionPop);
  CallOn(s, "e", "getMonth", {}).Trace();
  CallOn(s, "e", "getDate", {}).Trace();
  // Arguments are pushed reversed, so the call is Date.UTC(2000, 0, 1) = 946684800000, a UTC time
  // with no zone shift.
  s.Push({1.0, 0.0, 2000.0, Int{3}}).Get("Date").Push({"UTC"}).Op(kActionCallMethod).Trace();
  // GetTime reads the script clock, which has not advanced, so it traces 0 while dates use the
  // injected wall clock.
  s.Op(kActionGetTime).Trace();
  EXPECT_EQ(runner.Run(s), (Lines{"2001", "8", "9", "0", "3", "1", "46", "-120", "1000000000000",
                                  "Sun Sep 9 03:46:40 GMT+0200 2001", "949269600000", "2", "2", "946684800000",
                                  "0"}));
}

TEST(Avm1Builtins, GlobalFunctions) {
  Runner runner;
  ActionAssembler s;
  // As in SetArray, arguments are pushed last first so that the first argument is on top for
  // CallFunction.
  auto call = [&](const std::string& fn, const std::vector<PushValue>& args) {
    s.Push(std::vector<PushValue>(args.rbegin(), args.rend()));
    s.CallFunction(fn, static_cast<int>(args.size())).Trace();
  };
  call("parseInt", {"0x1F"});
  // "010" reads as octal 8, just as "0x1F" reads as hex 31.
  call("parseInt", {"010"});
  // Leading spaces are skipped and parsing stops at the first non-digit; "px" has no digits and
  // gives NaN.
  call("parseInt", {"  12px"});
  // In base 36, z is 35.
  call("parseInt", {"z", 36.0});
  call("parseInt", {"px"});
  call("parseFloat", {"3.5e2x"});
  call("parseFloat", {"-.5"});
  call("isNaN", {"abc"});
  call("isFinite", {"12"});
  // escape encodes each UTF-8 byte of é separately, as %C3%A9, and unescape turns them back into
  // the same bytes.
  call("escape", {"a b&\xC3\xA9"});
  call("unescape", {"a%20b%26%C3%A9"});
  EXPECT_EQ(runner.Run(s), (Lines{"31", "8", "12", "35", "NaN", "350", "-0.5", "true", "true", "a%20b%26%C3%A9",
                                  "a b&\xC3\xA9"}));
}

TEST(Avm1Builtins, TimersFollowTheScriptClock) {
  Runner runner;
  ActionAssembler tick;
  tick.Set("ticks", 0.0);
  ActionAssembler body;
  body.Push({"ticks"}).Get("ticks").Op(kActionIncrement).Op(kActionSetVariable);
  // Each tick traces its count and the script clock at the moment it fires.
  body.Push({"tick "}).Get("ticks").Op(kActionAdd2).Push({" "}).Op(kActionAdd2).Op(kActionGetTime).Op(kActionAdd2).Trace();
  ActionAssembler onceWithArg;
  onceWithArg.Push({"once "}).Push({Register{1}}).Op(kActionAdd2).Trace();
  // setInterval(body, 100): the count 2 is popped first, then the function, then the delay.
  tick.Push({100.0}).DefineFunction("", {}, body).Push({Int{2}, "setInterval"}).Op(kActionCallFunction);
  // StackSwap puts the name beneath the returned interval id, the order SetVariable needs.
  tick.Push({"id"}).Op(kActionStackSwap).Op(kActionSetVariable);
  // The one-shot function finds its parameter a in register 1; "x" is pushed first, so it is the
  // third argument of setTimeout(fn, 150, "x").
  tick.Push({"x", 150.0}).DefineFunction2("", 2, 0, {{1, "a"}}, onceWithArg);
  tick.Push({Int{3}, "setTimeout"}).Op(kActionCallFunction).Op(kActionPop);
  runner.Run(tick);
  runner.vm.AdvanceTime(250);
  // After 250 ms the timers fire in time order: interval at 100, timeout at 150, interval at 200,
  // each seeing its own firing time.
  EXPECT_EQ(runner.vm.TakeTraces(), (Lines{"tick 1 100", "once x", "tick 2 200"}));
  ActionAssembler stop;
  stop.Get("id").CallFunction("clearInterval", 1).Op(kActionPop);
  stop.Op(kActionGetTime).Trace();
  // clearInterval leaves the clock at 250, and the 1000 ms that follow fire nothing.
  EXPECT_EQ(runner.Run(stop), (Lines{"250"}));
  runner.vm.AdvanceTime(1000);
  EXPECT_TRUE(runner.vm.TakeTraces().empty());
}

}  // namespace
