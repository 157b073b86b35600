// Math. random() draws from the interpreter's seeded generator, so a
// conversion is the same every time.

#include <cmath>
#include <limits>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// Default for missing Math arguments, so calls like Math.sqrt() give NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wraps any one-argument double function as a native; the first argument is converted to a number,
// defaulting to NaN.
template <double (*F)(double)>
Value Unary(Vm& vm, const Value&, const Args& args) {
  return Value::Number(F(NumberArg(vm, args, 0, kNaN)));
}

// Rounds halves toward +infinity, so 2.5 gives 3 and -2.5 gives -2, unlike std::round, which gives
// -3.
double Round(double x) { return std::floor(x + 0.5); }

Value Atan2(Vm& vm, const Value&, const Args& args) {
  return Value::Number(std::atan2(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN)));
}

Value Pow(Vm& vm, const Value&, const Args& args) {
  return Value::Number(std::pow(NumberArg(vm, args, 0, kNaN), NumberArg(vm, args, 1, kNaN)));
}

template <bool kMax>
Value Extreme(Vm& vm, const Value&, const Args& args) {
  // Starts from the opposite infinity, so max() with no arguments is -Infinity and min() is
  // Infinity.
  double best = kMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < args.size(); ++i) {
    const double v = vm.ToNumber(args[i]);
    // The first NaN argument ends the scan, and later arguments are never converted.
    if (std::isnan(v)) return Value::Number(kNaN);
    // Strict comparison keeps the earlier of equal values; for example max(0, -0) keeps 0.
    if (kMax ? v > best : v < best) best = v;
  }
  return Value::Number(best);
}

Value Random(Vm& vm, const Value&, const Args&) { return Value::Number(vm.Random()); }

}  // namespace

void InstallMathBuiltins(Vm& vm) {
  Object* math = vm.NewObject();
  vm.Define(vm.Global(), "Math", Value::Obj(math));
  vm.DefineNative(math, "abs", Unary<std::fabs>);
  vm.DefineNative(math, "acos", Unary<std::acos>);
  vm.DefineNative(math, "asin", Unary<std::asin>);
  vm.DefineNative(math, "atan", Unary<std::atan>);
  vm.DefineNative(math, "ceil", Unary<std::ceil>);
  vm.DefineNative(math, "cos", Unary<std::cos>);
  vm.DefineNative(math, "exp", Unary<std::exp>);
  vm.DefineNative(math, "floor", Unary<std::floor>);
  vm.DefineNative(math, "log", Unary<std::log>);
  vm.DefineNative(math, "round", Unary<Round>);
  vm.DefineNative(math, "sin", Unary<std::sin>);
  vm.DefineNative(math, "sqrt", Unary<std::sqrt>);
  vm.DefineNative(math, "tan", Unary<std::tan>);
  vm.DefineNative(math, "atan2", Atan2);
  vm.DefineNative(math, "pow", Pow);
  vm.DefineNative(math, "max", Extreme<true>);
  vm.DefineNative(math, "min", Extreme<false>);
  vm.DefineNative(math, "random", Random);
  // The constants are non-enumerable, undeletable and read-only.
  const std::uint8_t constant = kDontEnum | kDontDelete | kReadOnly;
  vm.Define(math, "E", Value::Number(M_E), constant);
  vm.Define(math, "LN10", Value::Number(M_LN10), constant);
  vm.Define(math, "LN2", Value::Number(M_LN2), constant);
  vm.Define(math, "LOG10E", Value::Number(M_LOG10E), constant);
  vm.Define(math, "LOG2E", Value::Number(M_LOG2E), constant);
  vm.Define(math, "PI", Value::Number(M_PI), constant);
  vm.Define(math, "SQRT1_2", Value::Number(M_SQRT1_2), constant);
  vm.Define(math, "SQRT2", Value::Number(M_SQRT2), constant);
}

}  // namespace engine::avm1
