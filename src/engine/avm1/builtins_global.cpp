// Error, and the global functions.

#include <cmath>
#include <limits>

#include "engine/avm1/builtins.h"
#include "engine/avm1/conversions.h"

namespace engine::avm1 {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a new kError object on the given prototype. `message` becomes an own member only when a
// first argument is present and not undefined. Otherwise reading `message` falls through to the
// prototype's default.
Value ErrorConstruct(Vm& vm, Object* proto, const Args& args) {
  Object* error = vm.heap().Make<Object>(proto, ObjectClass::kError);
  if (!args.empty() && !args[0].IsUndefined()) vm.SetMember(Value::Obj(error), vm.names().message, args[0]);
  return Value::Obj(error);
}

// Calling Error without `new` behaves like construction, always using the installed Error
// prototype as the new object's prototype.
Value ErrorCall(Vm& vm, const Value&, const Args& args) {
  return ErrorConstruct(vm, vm.protos().error, args);
}

// Returns only `message`, looked up through the prototype chain and converted to a string; `name`
// is not part of the result.
Value ErrorToString(Vm& vm, const Value& self, const Args&) {
  return Value::Str(vm.ToString(vm.GetMember(self, vm.names().message)));
}

// Gives a character's digit value for radices up to 36, case-insensitive. Anything else gets 99,
// so every test of the form `Digit(c) < radix` rejects it. Example: 'f' gives 15, accepted for
// radix 16 but not for 10.
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Only these six ASCII whitespace characters are skipped before a number.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// parseInt(text[, radix]): "0x" means 16 and a leading 0 means 8 when no
// radix is given; the longest run of digits is read.
Value ParseInt(Vm& vm, const Value&, const Args& args) {
  const std::string text = vm.ToStdString(args[0]);
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  // At most one sign is consumed; only '-' sets `negative`, and '+' is simply skipped.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A radix of 0 means none was given, and it picks the prefix rules below.
  double radix = IntegerArg(vm, args, 1, 0);
  if (radix == 0 || radix == 16) {
    // For radix 16 or no radix, a "0x"/"0X" prefix after the sign is skipped. Example: "-0x1F"
    // skips to "1F" with radix 16 and yields -31.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      i += 2;
      radix = 16;
    } else if (radix == 0) {
      // A leading 0 picks octal only when another character follows, so "017" gives 15 while a
      // lone "0" is read as decimal 0.
      radix = i + 1 < text.size() && text[i] == '0' ? 8 : 10;
    }
  }
  // The range check comes after prefix handling, so radix 1 or 37 gives NaN whatever the text is.
  if (radix < 2 || radix > 36) return Value::Number(kNaN);
  double v = 0;
  bool any = false;
  // Accumulates digits until the first character that is invalid in the radix, so "12px" gives 12.
  // Values are summed in a double, so very long runs lose precision rather than overflow.
  for (; i < text.size() && Digit(text[i]) < radix; ++i, any = true) v = v * radix + Digit(text[i]);
  // No digits read gives NaN. This covers empty text, a bare sign, or a bare "0x" whose prefix was
  // skipped.
  if (!any) return Value::Number(kNaN);
  return Value::Number(negative ? -v : v);
}

// parseFloat(text): the longest decimal number at the start.
Value ParseFloat(Vm& vm, const Value&, const Args& args) {
  const std::string text = vm.ToStdString(args[0]);
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  // `start` is taken before the sign so that the substring converted below keeps it.
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && Digit(text[i]) < 10) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && Digit(text[i]) < 10) ++i, digits = true;
  }
  // At least one digit is needed on either side of the point: "." and "-" give NaN, while ".5" and
  // "5." are accepted.
  if (!digits) return Value::Number(kNaN);
  // An exponent is taken only if a digit follows its optional sign; otherwise `i` stays at the
  // 'e', so "1e" and "1e+" both read as 1.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && Digit(text[e]) < 10) {
      while (e < text.size() && Digit(text[e]) < 10) ++e;
      i = e;
    }
  }
  // Only the scanned prefix, sign included, is handed to StringToNumber; trailing text such as
  // "px" is dropped.
  return Value::Number(StringToNumber(text.substr(start, i - start), 7));
}

// A missing argument defaults to NaN, so isNaN() is true and isFinite() is false.
Value IsNaN(Vm& vm, const Value&, const Args& args) { return Value::Boolean(std::isnan(NumberArg(vm, args, 0, kNaN))); }

Value IsFinite(Vm& vm, const Value&, const Args& args) {
  return Value::Boolean(std::isfinite(NumberArg(vm, args, 0, kNaN)));
}

// escape(): every byte but letters and digits becomes %XX.
Value Escape(Vm& vm, const Value&, const Args& args) {
  const std::string text = vm.ToStdString(args[0]);
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // The unsigned cast keeps bytes of 0x80 and above positive so both hex indexes stay within
    // 0..15. Example: a space (32) becomes "%20".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return Value::Str(vm.NewString(std::move(out)));
}

Value Unescape(Vm& vm, const Value&, const Args& args) {
  const std::string text = vm.ToStdString(args[0]);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Digit() below 16 accepts hex digits of either case. When the test fails, the '%' is copied
    // through literally.
    if (text[i] == '%' && i + 2 < text.size() && Digit(text[i + 1]) < 16 && Digit(text[i + 2]) < 16) {
      out.push_back(static_cast<char>(Digit(text[i + 1]) * 16 + Digit(text[i + 2])));
      // Skips the two hex digits; the loop's own increment then moves past the escape.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return Value::Str(vm.NewString(std::move(out)));
}

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...).
Value AddTimer(Vm& vm, const Args& args, bool repeat) {
  std::uint32_t next = 0;
  Value fn, self;
  String* method = nullptr;
  if (vm.IsCallable(args[0])) {
    fn = args[0];
    next = 1;
  } else if (args[0].IsObject() && args.size() >= 2) {
    self = args[0];
    method = vm.Atom(vm.ToString(args[1]));
    next = 2;
  } else {
    return Value();
  }
  // A missing interval reaches vm.AddTimer as NaN.
  const double interval = NumberArg(vm, args, next, kNaN);
  std::vector<Value> rest;
  // Every argument after the interval is collected, in order, for the callback.
  for (std::uint32_t i = next + 1; i < args.size(); ++i) rest.push_back(args[i]);
  const int id = vm.AddTimer(fn, self, method, std::move(rest), interval, repeat);
  // An id of 0 from vm.AddTimer is reported as undefined; any other id is returned as a number.
  return id ? Value::Number(id) : Value();
}

Value SetInterval(Vm& vm, const Value&, const Args& args) { return AddTimer(vm, args, true); }
Value SetTimeout(Vm& vm, const Value&, const Args& args) { return AddTimer(vm, args, false); }

// Serves both clearInterval and clearTimeout; the id is converted with ToInt32.
Value ClearTimer(Vm& vm, const Value&, const Args& args) {
  vm.RemoveTimer(vm.ToInt32(args[0]));
  return Value();
}

// ASSetPropFlags(object, names, set, clear): names is null (all), a
// comma-separated list, or an array of names.
Value SetPropFlags(Vm& vm, const Value&, const Args& args) {
  Object* o = args[0].AsObject();
  if (!o) return Value();
  // Only the low three bits of `set` and `clear` are used.
  const auto set = static_cast<std::uint8_t>(vm.ToInt32(args[2]) & 7);
  const auto clear = static_cast<std::uint8_t>(vm.ToInt32(args[3]) & 7);
  // Clearing happens before setting, so a bit named in both ends up set. Example: flags 2, set 1,
  // clear 2 gives 1.
  auto apply = [&](Property& p) { p.flags = static_cast<std::uint8_t>((p.flags & ~clear) | set); };
  // Only null selects every property; undefined is not null and goes through the string branch
  // instead.
  if (args[1].IsNull()) {
    for (Property& p : o->Properties().entries()) apply(p);
    return Value();
  }
  std::vector<String*> names;
  if (Object* list = args[1].AsObject(); list && list->Class() == ObjectClass::kArray) {
    auto* array = static_cast<ArrayObject*>(list);
    // Each array element is converted to a string and interned as a name.
    for (std::uint32_t i = 0; i < array->Length(); ++i) names.push_back(vm.Atom(vm.ToString(array->At(i))));
  } else {
    const std::string text = vm.ToStdString(args[1]);
    std::size_t from = 0;
    // Looping while `from <= size` yields one name per comma-separated piece, empty pieces
    // included. "a,,b" gives "a", "" and "b", and a trailing comma adds an empty last name.
    while (from <= text.size()) {
      std::size_t comma = text.find(',', from);
      if (comma == std::string::npos) comma = text.size();
      names.push_back(vm.Atom(std::string_view(text).substr(from, comma - from)));
      from = comma + 1;
    }
  }
  // Names that match no existing property are skipped, so no property is ever created here.
  for (String* name : names)
    if (Property* p = o->Properties().Find(vm.Key(name))) apply(*p);
  return Value();
}

Value GetVersion(Vm& vm, const Value&, const Args&) { return Value::Str(vm.Atom("LNX 10,0,0,0")); }

// Asks for a redraw after a mouse event: there are no such events here.
Value UpdateAfterEvent(Vm&, const Value&, const Args&) { return Value(); }

}  // namespace

void InstallErrorBuiltins(Vm& vm, Vm::Prototypes& protos) {
  protos.error = vm.NewObject();
  vm.DefineClass(vm.Global(), "Error", ErrorCall, ErrorConstruct, protos.error);
  // Default `message` and `name` live on the prototype, so an Error made without a message prints
  // "Error" from toString.
  vm.Define(protos.error, "message", Value::Str(vm.Atom("Error")));
  vm.Define(protos.error, "name", Value::Str(vm.Atom("Error")));
  vm.DefineNative(protos.error, "toString", ErrorToString);
}

void InstallGlobalFunctions(Vm& vm) {
  Object* g = vm.Global();
  vm.DefineNative(g, "parseInt", ParseInt);
  vm.DefineNative(g, "parseFloat", ParseFloat);
  vm.DefineNative(g, "isNaN", IsNaN);
  vm.DefineNative(g, "isFinite", IsFinite);
  vm.DefineNative(g, "escape", Escape);
  vm.DefineNative(g, "unescape", Unescape);
  vm.DefineNative(g, "setInterval", SetInterval);
  vm.DefineNative(g, "setTimeout", SetTimeout);
  vm.DefineNative(g, "clearInterval", ClearTimer);
  vm.DefineNative(g, "clearTimeout", ClearTimer);
  vm.DefineNative(g, "ASSetPropFlags", SetPropFlags);
  vm.DefineNative(g, "getVersion", GetVersion);
  vm.DefineNative(g, "updateAfterEvent", UpdateAfterEvent);
  // NaN and Infinity are defined here as ordinary global values.
  vm.Define(g, "NaN", Value::Number(kNaN));
  vm.Define(g, "Infinity", Value::Number(std::numeric_limits<double>::infinity()));
}

}  // namespace engine::avm1
