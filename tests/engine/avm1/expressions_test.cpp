// Expressions and coercions, per SWF version: each case pushes operands,
// runs one action and traces the result.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/avm1/conversions.h"
#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;

namespace {

// One table row: the SWF version the script runs under, the values pushed before the action in the
// order listed, the action's opcode, and the single line it must trace.
struct Case {
  int version;
  std::vector<PushValue> operands;
  std::uint8_t op;
  std::string expected;
};

// Labels a failing case by version and opcode, e.g. version 7 and opcode 0x47 give "SWF 7 action
// 0x47"; the opcode prints as two uppercase hex digits through a buffer big enough for them and
// the terminator.
std::string Describe(const Case& c) {
  return "SWF " + std::to_string(c.version) + " action 0x" + [&] {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", c.op);
    return std::string(b);
  }();
}

// Each case gets a new assembler and, through TraceOf, a new Runner, so no variable or state from
// one row reaches the next.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ActionAssembler script;
    // An empty operand list skips the Push record entirely, leaving just the action.
    if (!c.operands.empty()) script.Push(c.operands);
    script.Op(c.op);
    // TraceOf appends a Trace after the action, so the traced line is whatever the action left on
    // top of the stack.
    const auto traces = TraceOf(c.version, script);
    // The assertion stops the whole table at the first row that traces zero or several lines,
    // because reading traces[0] needs exactly one.
    ASSERT_EQ(traces.size(), 1u) << Describe(c);
    EXPECT_EQ(traces[0], c.expected) << Describe(c) << " expected " << c.expected;
  }
}

// The undefined rows show the version switch: under version 6 undefined adds as an empty string or
// 0, under version 7 as "undefined" or NaN. The older Add treats both operands as numbers, so
// "abc" counts as 0 under version 4 and NaN under 5.
TEST(Avm1Expressions, AdditionAndConcatenationByVersion) {
  Check({
      {7, {Undefined{}, "x"}, kActionAdd2, "undefinedx"},
      {6, {Undefined{}, "x"}, kActionAdd2, "x"},
      {6, {Undefined{}, 1.0}, kActionAdd2, "1"},
      {7, {Undefined{}, 1.0}, kActionAdd2, "NaN"},
      {7, {Null{}, 1.0}, kActionAdd2, "1"},
      {8, {"2", 3.0}, kActionAdd2, "23"},
      {8, {2.0, Int{3}}, kActionAdd2, "5"},
      {8, {true, 1.0}, kActionAdd2, "2"},
      {8, {"a", true}, kActionAdd2, "atrue"},
      {4, {"2", "3"}, kActionAdd, "5"},
      {4, {"abc", 1.0}, kActionAdd, "1"},
      {5, {"abc", 1.0}, kActionAdd, "NaN"},
      {8, {"a", "b"}, kActionStringAdd, "ab"},
      {6, {Undefined{}, "b"}, kActionStringAdd, "b"},
  });
}

// Dividing by zero traces "#ERROR#" under version 4 and IEEE results from version 5. Modulo keeps
// the dividend's sign (-7 mod 3 is -1), and ToInteger truncates toward zero and wraps to 32 bits:
// 4294967297 is 2^32 + 1 and traces 1.
TEST(Avm1Expressions, ArithmeticAndDivisionByZero) {
  Check({
      {4, {1.0, 0.0}, kActionDivide, "#ERROR#"},
      {5, {1.0, 0.0}, kActionDivide, "Infinity"},
      {5, {-1.0, 0.0}, kActionDivide, "-Infinity"},
      {5, {0.0, 0.0}, kActionDivide, "NaN"},
      {8, {7.0, 3.0}, kActionModulo, "1"},
      {8, {-7.0, 3.0}, kActionModulo, "-1"},
      {8, {5.5, 2.0}, kActionModulo, "1.5"},
      {8, {10.0, 4.0}, kActionSubtract, "6"},
      {8, {"3", "4"}, kActionMultiply, "12"},
      {8, {3.7}, kActionToInteger, "3"},
      {8, {-3.7}, kActionToInteger, "-3"},
      {8, {4294967297.0}, kActionToInteger, "1"},
      {8, {"41"}, kActionIncrement, "42"},
      {8, {0.0}, kActionDecrement, "-1"},
  });
}

// Hex, padded, exponent and leading-dot strings all parse; trailing junk or an empty string gives
// NaN, while version 4 reads an unparsable string as 0.
TEST(Avm1Expressions, StringsAsNumbers) {
  Check({
      {8, {"0x1A"}, kActionToNumber, "26"},
      {8, {" 12 "}, kActionToNumber, "12"},
      {8, {"1e3"}, kActionToNumber, "1000"},
      {8, {"-.5"}, kActionToNumber, "-0.5"},
      {8, {"12abc"}, kActionToNumber, "NaN"},
      {8, {""}, kActionToNumber, "NaN"},
      {4, {"abc"}, kActionToNumber, "0"},
      {8, {true}, kActionToNumber, "1"},
      {6, {Undefined{}}, kActionToNumber, "0"},
      {7, {Undefined{}}, kActionToNumber, "NaN"},
  });
}

// Version 4 reports Not as 1 or 0 instead of true or false.
TEST(Avm1Expressions, StringsAsBooleansByVersion) {
  // Before SWF 7 a string is true when it reads as a non-zero number.
  Check({
      {6, {"true"}, kActionNot, "true"},
      {7, {"true"}, kActionNot, "false"},
      {6, {"0"}, kActionNot, "true"},
      {7, {"0"}, kActionNot, "false"},
      {6, {"2"}, kActionNot, "false"},
      {7, {""}, kActionNot, "true"},
      {4, {0.0}, kActionNot, "1"},
      {8, {0.0, "x"}, kActionAnd, "false"},
      {8, {0.0, "x"}, kActionOr, "true"},
  });
}

// Two strings compare as text, so "10" is less than "9", but a string against a number compares
// numerically; "x" becomes NaN, so that comparison traces undefined. Version 4 Equals and Less
// trace 1 or 0.
TEST(Avm1Expressions, EqualityAndComparison) {
  Check({
      {8, {Null{}, Undefined{}}, kActionEquals2, "true"},
      {8, {"1", 1.0}, kActionEquals2, "true"},
      {8, {true, 1.0}, kActionEquals2, "true"},
      {8, {Null{}, 0.0}, kActionEquals2, "false"},
      {8, {"abc", "abc"}, kActionEquals2, "true"},
      {8, {1.0, "1"}, kActionStrictEquals, "false"},
      {8, {"a", "a"}, kActionStrictEquals, "true"},
      {8, {1.0, 2.0}, kActionLess2, "true"},
      {8, {"10", "9"}, kActionLess2, "true"},
      {8, {"10", 9.0}, kActionLess2, "false"},
      {8, {1.0, "x"}, kActionLess2, "undefined"},
      {8, {3.0, 2.0}, kActionGreater, "true"},
      {4, {"abc", "def"}, kActionEquals, "1"},
      {5, {2.0, 2.0}, kActionEquals, "true"},
      {4, {1.0, 2.0}, kActionLess, "1"},
      {8, {"a", "b"}, kActionStringLess, "true"},
      {8, {"b", "a"}, kActionStringGreater, "true"},
      {8, {"x", "x"}, kActionStringEquals, "true"},
  });
}

// Shift counts wrap modulo 32, so shifting 1 by 33 gives 2, while shifting 1 by 31 reaches the
// sign bit. 4294967295 OR 0 reads back as the signed 32-bit -1, and an unsigned shift of -1 by 28
// leaves four set bits, 15.
TEST(Avm1Expressions, BitOperations) {
  Check({
      {8, {5.0, 3.0}, kActionBitAnd, "1"},
      {8, {5.0, 3.0}, kActionBitOr, "7"},
      {8, {5.0, 3.0}, kActionBitXor, "6"},
      {8, {1.0, 31.0}, kActionBitLShift, "-2147483648"},
      {8, {-16.0, 2.0}, kActionBitRShift, "-4"},
      {8, {-1.0, 28.0}, kActionBitURShift, "15"},
      {8, {4294967295.0, 0.0}, kActionBitOr, "-1"},
      {8, {1.0, 33.0}, kActionBitLShift, "2"},
  });
}

// Extraction takes a start and a count: start 2 and count 3 give "ell", so the start counts from
// 1, and start 0 still begins at the first character. Length counts characters, not bytes: the
// six-byte literal traces 5.
TEST(Avm1Expressions, StringActions) {
  Check({
      {8, {"hello", 2.0, 3.0}, kActionStringExtract, "ell"},
      {8, {"hello", 0.0, 2.0}, kActionStringExtract, "he"},
      {8, {"h\xC3\xA9llo", 2.0, 2.0}, kActionMbStringExtract, "\xC3\xA9l"},
      {8, {"h\xC3\xA9llo"}, kActionStringLength, "5"},
      {8, {"A"}, kActionCharToAscii, "65"},
      {8, {233.0}, kActionAsciiToChar, "\xC3\xA9"},
  });
}

// Each chain traces one typeof: an InitObject with no properties is an object, an anonymous
// DefineFunction leaves a function, and "a" resolves to the Runner's child clip, which reports
// movieclip.
TEST(Avm1Expressions, TypeOf) {
  Runner runner;
  ActionAssembler script;
  script.Push({"x"}).Op(kActionTypeOf).Trace();
  script.Push({1.0}).Op(kActionTypeOf).Trace();
  script.Push({Undefined{}}).Op(kActionTypeOf).Trace();
  script.Push({Null{}}).Op(kActionTypeOf).Trace();
  script.Push({Int{0}}).Op(kActionInitObject).Op(kActionTypeOf).Trace();
  ActionAssembler body;
  script.DefineFunction("", {}, body).Op(kActionTypeOf).Trace();
  script.Get("a").Op(kActionTypeOf).Trace();
  script.Push({false}).Op(kActionTypeOf).Trace();
  EXPECT_EQ(runner.Run(script), (std::vector<std::string>{"string", "number", "undefined", "null", "object",
                                                          "function", "movieclip", "boolean"}));
}

// Fifteen significant digits make 0.1 + 0.2 print as "0.3"; exponent form starts at 1e15 and below
// 1e-4, negative zero prints "0", and with a radix a negative number prints its unsigned 32-bit
// pattern, so -1 in base 16 is ffffffff.
TEST(Avm1Conversions, NumbersPrintWithFifteenDigits) {
  using engine::avm1::NumberToString;
  EXPECT_EQ(NumberToString(0.1 + 0.2), "0.3");
  EXPECT_EQ(NumberToString(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(NumberToString(1e21), "1e+21");
  EXPECT_EQ(NumberToString(1e15), "1e+15");
  EXPECT_EQ(NumberToString(1e14), "100000000000000");
  EXPECT_EQ(NumberToString(123456789012345678.0), "1.23456789012346e+17");
  EXPECT_EQ(NumberToString(0.00001), "1e-5");
  EXPECT_EQ(NumberToString(0.0001), "0.0001");
  EXPECT_EQ(NumberToString(-0.0), "0");
  EXPECT_EQ(NumberToString(-2.5), "-2.5");
  EXPECT_EQ(NumberToString(std::nan("")), "NaN");
  EXPECT_EQ(NumberToString(255, 16), "ff");
  EXPECT_EQ(NumberToString(-1, 16), "ffffffff");
  EXPECT_EQ(NumberToString(5, 2), "101");
}

}  // namespace
