// String, Number and Boolean. String positions count UTF-16 code units.

#include <cmath>
#include <limits>

#include "engine/avm1/builtins.h"
#include "engine/avm1/conversions.h"
#include "platform/utf16.h"

namespace engine::avm1 {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The object is returned only when it is a wrapper of the requested class, otherwise null.
PrimitiveObject* Boxed(const Value& v, ObjectClass cls) {
  Object* o = v.AsObject();
  return o && o->Class() == cls ? static_cast<PrimitiveObject*>(o) : nullptr;
}

// A primitive string is used as is and a String wrapper yields its stored value. Anything else
// goes through ToString.
String* ThisString(Vm& vm, const Value& self) {
  if (self.IsString()) return self.string();
  if (PrimitiveObject* boxed = Boxed(self, ObjectClass::kString)) return vm.ToString(boxed->value);
  return vm.ToString(self);
}

// The text as code units, converted only when it is not plain ASCII.
class Units {
 public:
  // Units holds a view into s, so the String must outlive it. Non-ASCII text is converted to
  // UTF-16 once so that positions count code units. ASCII text keeps its bytes, one byte per unit.
  explicit Units(const String* s) : ascii_(s->ascii()), narrow_(s->view()) {
    if (!ascii_) wide_ = platform::Utf8ToUtf16(narrow_);
  }
  std::size_t size() const { return ascii_ ? narrow_.size() : wide_.size(); }
  char16_t at(std::size_t i) const { return ascii_ ? static_cast<char16_t>(narrow_[i]) : wide_[i]; }
  // A start at or past the end gives an empty string. substr cuts count down to what remains.
  std::string Sub(std::size_t from, std::size_t count) const {
    if (from >= size()) return {};
    if (ascii_) return std::string(narrow_.substr(from, count));
    return platform::Utf16ToUtf8(std::u16string_view(wide_).substr(from, count));
  }
  // For ASCII text the UTF-16 copy is made on the first call and cached. An empty ASCII string is
  // converted again on each call and stays empty.
  const std::u16string& Wide() {
    if (ascii_ && wide_.empty()) wide_ = platform::Utf8ToUtf16(narrow_);
    return wide_;
  }

 private:
  bool ascii_;
  std::string_view narrow_;
  std::u16string wide_;
};

Value Text(Vm& vm, std::string text) { return Value::Str(vm.NewString(std::move(text))); }

// Called as a function, String returns a primitive string. With no argument it returns the shared
// empty name.
Value StringCall(Vm& vm, const Value&, const Args& args) {
  return args.empty() ? Value::Str(vm.names().empty) : Value::Str(vm.ToString(args[0]));
}

Value StringConstruct(Vm& vm, Object* proto, const Args& args) {
  String* s = args.empty() ? vm.names().empty : vm.ToString(args[0]);
  auto* o = vm.heap().Make<PrimitiveObject>(proto, ObjectClass::kString, Value::Str(s));
  // length is stored once as an own property, taken from the string's Length.
  vm.Define(o, "length", Value::Number(static_cast<double>(s->Length())));
  return Value::Obj(o);
}

Value StringValueOf(Vm& vm, const Value& self, const Args&) { return Value::Str(ThisString(vm, self)); }

Value CharAt(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  // A fractional index is truncated, and a missing or NaN index reads position 0. An out-of-range
  // index gives the empty string.
  const double i = IntegerArg(vm, args, 0, 0);
  if (i < 0 || i >= static_cast<double>(s.size())) return Value::Str(vm.names().empty);
  return Text(vm, s.Sub(static_cast<std::size_t>(i), 1));
}

Value CharCodeAt(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  const double i = IntegerArg(vm, args, 0, 0);
  // An out-of-range index gives NaN. Otherwise the result is a single UTF-16 code unit.
  if (i < 0 || i >= static_cast<double>(s.size())) return Value::Number(kNaN);
  return Value::Number(s.at(static_cast<std::size_t>(i)));
}

Value Concat(Vm& vm, const Value& self, const Args& args) {
  // The join works on UTF-8 text directly, since it needs no positions.
  std::string out = ThisString(vm, self)->text();
  for (std::uint32_t i = 0; i < args.size(); ++i) out += vm.ToStdString(args[i]);
  return Text(vm, std::move(out));
}

Value IndexOf(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  Units needle(vm.ToString(args[0]));
  // start is clamped to 0..size, so -3 searches from 0. An empty needle with start 10 on "abc" is
  // found at 3.
  const double start = std::clamp(IntegerArg(vm, args, 1, 0), 0.0, static_cast<double>(s.size()));
  const std::size_t found = s.Wide().find(needle.Wide(), static_cast<std::size_t>(start));
  return Value::Number(found == std::u16string::npos ? -1.0 : static_cast<double>(found));
}

Value LastIndexOf(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  Units needle(vm.ToString(args[0]));
  // start defaults to the size, so the whole string is searched. rfind caps a larger start at the
  // last possible match, and a negative start gives -1.
  const double start = IntegerArg(vm, args, 1, static_cast<double>(s.size()));
  if (start < 0) return Value::Number(-1);
  const std::size_t found = s.Wide().rfind(needle.Wide(), static_cast<std::size_t>(start));
  return Value::Number(found == std::u16string::npos ? -1.0 : static_cast<double>(found));
}

double Clamped(double v, std::size_t length) { return std::clamp(v, 0.0, static_cast<double>(length)); }

Value Slice(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  const auto length = static_cast<double>(s.size());
  // A negative position counts from the end, then both ends are clamped. On "hello", slice(-3)
  // gives begin 2 and end 5, so "llo". slice(3, 1) gives the empty string.
  double begin = IntegerArg(vm, args, 0, 0), end = IntegerArg(vm, args, 1, length);
  if (begin < 0) begin += length;
  if (end < 0) end += length;
  begin = Clamped(begin, s.size());
  end = Clamped(end, s.size());
  if (end <= begin) return Value::Str(vm.names().empty);
  return Text(vm, s.Sub(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

Value Substring(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  // Both ends are clamped first, so negatives become 0, and they are swapped if reversed. On
  // "hello", substring(4, 1) takes units 1 to 4, giving "ell".
  double begin = Clamped(IntegerArg(vm, args, 0, 0), s.size());
  double end = Clamped(IntegerArg(vm, args, 1, static_cast<double>(s.size())), s.size());
  if (end < begin) std::swap(begin, end);
  return Text(vm, s.Sub(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

Value Substr(Vm& vm, const Value& self, const Args& args) {
  Units s(ThisString(vm, self));
  const auto length = static_cast<double>(s.size());
  double begin = IntegerArg(vm, args, 0, 0);
  // A negative start counts from the end, so substr(-2) on "hello" starts at 3. The default count
  // is length minus begin, here 2, giving "lo".
  if (begin < 0) begin = std::max(0.0, begin + length);
  begin = Clamped(begin, s.size());
  // The count is clamped to 0..size, and Sub then cuts it to what remains after begin.
  const double count = Clamped(IntegerArg(vm, args, 1, length - begin), s.size());
  return Text(vm, s.Sub(static_cast<std::size_t>(begin), static_cast<std::size_t>(count)));
}

Value Split(Vm& vm, const Value& self, const Args& args) {
  String* text = ThisString(vm, self);
  ArrayObject* out = vm.NewArray();
  // With no limit the cap is 4294967295. A limit of 0 or NaN fails every length check below and
  // gives an empty array.
  const double limit = args.size() > 1 && !args[1].IsUndefined() ? vm.ToNumber(args[1]) : 4294967295.0;
  // Without a separator the whole string becomes the only element, unless the limit is below 1.
  if (args.empty() || args[0].IsUndefined()) {
    if (limit >= 1) out->Push(Value::Str(text));
    return Value::Obj(out);
  }
  Units s(text);
  Units separator(vm.ToString(args[0]));
  const std::u16string& wide = s.Wide();
  const std::u16string& sep = separator.Wide();
  if (sep.empty()) {
    // An empty separator splits the text into single code units, each converted back to UTF-8.
    for (std::size_t i = 0; i < wide.size() && out->Length() < limit; ++i) out->Push(Text(vm, s.Sub(i, 1)));
    return Value::Obj(out);
  }
  std::size_t from = 0;
  // Each step pushes the text up to the next separator, and the last step pushes what follows the
  // final one. "a,,b" split by "," gives "a", "", "b", and "" gives one empty element.
  while (out->Length() < limit) {
    const std::size_t found = wide.find(sep, from);
    const std::size_t end = found == std::u16string::npos ? wide.size() : found;
    out->Push(Text(vm, platform::Utf16ToUtf8(std::u16string_view(wide).substr(from, end - from))));
    if (found == std::u16string::npos) break;
    from = found + sep.size();
  }
  return Value::Obj(out);
}

// Case mapping for ASCII, Latin-1, Greek and Cyrillic letters.
char16_t ToLower(char16_t c) {
  // Each range maps by a fixed offset, so 'A' plus 32 gives 'a'. The one value excluded inside a
  // range, and every code outside the ranges, comes back unchanged.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}
char16_t ToUpper(char16_t c) {
  // This mirrors ToLower in the other direction with the same offsets.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

Value MapCase(Vm& vm, const Value& self, char16_t (*map)(char16_t)) {
  Units s(ThisString(vm, self));
  // The UTF-16 copy is mapped one code unit at a time, so surrogate pairs fall outside every range
  // and pass through unchanged.
  std::u16string wide = s.Wide();
  for (char16_t& c : wide) c = map(c);
  return Text(vm, platform::Utf16ToUtf8(wide));
}
Value ToLowerCase(Vm& vm, const Value& self, const Args&) { return MapCase(vm, self, ToLower); }
Value ToUpperCase(Vm& vm, const Value& self, const Args&) { return MapCase(vm, self, ToUpper); }

Value FromCharCode(Vm& vm, const Value&, const Args& args) {
  std::u16string wide;
  for (std::uint32_t i = 0; i < args.size(); ++i)
    wide.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(vm.ToInt32(args[i])) & 0xFFFF));
  return Text(vm, platform::Utf16ToUtf8(wide));
}

// ---- Number and Boolean ----

double ThisNumber(Vm& vm, const Value& self) {
  // A self that is neither a number nor a Number wrapper gives NaN.
  if (self.IsNumber()) return self.number();
  if (PrimitiveObject* boxed = Boxed(self, ObjectClass::kNumber)) return vm.ToNumber(boxed->value);
  return kNaN;
}

Value NumberCall(Vm& vm, const Value&, const Args& args) {
  // With no argument the result is 0, not NaN. The same holds for new Number().
  return Value::Number(args.empty() ? 0.0 : vm.ToNumber(args[0]));
}

Value NumberConstruct(Vm& vm, Object* proto, const Args& args) {
  const Value n = Value::Number(args.empty() ? 0.0 : vm.ToNumber(args[0]));
  return Value::Obj(vm.heap().Make<PrimitiveObject>(proto, ObjectClass::kNumber, n));
}

Value NumberToStringMethod(Vm& vm, const Value& self, const Args& args) {
  // The radix defaults to 10. A missing, undefined or NaN radix also gives 10. It is truncated and
  // clamped to 0..36 before NumberToString sees it.
  const double radix = IntegerArg(vm, args, 0, 10);
  return Text(vm, NumberToString(ThisNumber(vm, self), static_cast<int>(std::clamp(radix, 0.0, 36.0))));
}

Value NumberValueOf(Vm& vm, const Value& self, const Args&) { return Value::Number(ThisNumber(vm, self)); }

bool ThisBoolean(Vm& vm, const Value& self) {
  // A self that is neither a boolean nor a Boolean wrapper gives false.
  if (self.IsBoolean()) return self.boolean();
  if (PrimitiveObject* boxed = Boxed(self, ObjectClass::kBoolean)) return vm.ToBoolean(boxed->value);
  return false;
}

Value BooleanCall(Vm& vm, const Value&, const Args& args) {
  // With no argument the result is false.
  return Value::Boolean(!args.empty() && vm.ToBoolean(args[0]));
}

Value BooleanConstruct(Vm& vm, Object* proto, const Args& args) {
  const Value b = Value::Boolean(!args.empty() && vm.ToBoolean(args[0]));
  return Value::Obj(vm.heap().Make<PrimitiveObject>(proto, ObjectClass::kBoolean, b));
}

Value BooleanToString(Vm& vm, const Value& self, const Args&) {
  return Value::Str(ThisBoolean(vm, self) ? vm.names().trueName : vm.names().falseName);
}

Value BooleanValueOf(Vm& vm, const Value& self, const Args&) { return Value::Boolean(ThisBoolean(vm, self)); }

}  // namespace

void InstallStringBuiltins(Vm& vm, Vm::Prototypes& protos) {
  // The prototype is itself a String wrapper holding the empty string, so String methods called on
  // it see "". protos.object must be set before this runs.
  protos.string = vm.heap().Make<PrimitiveObject>(protos.object, ObjectClass::kString, Value::Str(vm.names().empty));
  Object* proto = protos.string;
  FunctionObject* cls = vm.DefineClass(vm.Global(), "String", StringCall, StringConstruct, proto);
  // toString and valueOf share one handler, so both return the primitive string.
  vm.DefineNative(proto, "toString", StringValueOf);
  vm.DefineNative(proto, "valueOf", StringValueOf);
  vm.DefineNative(proto, "charAt", CharAt);
  vm.DefineNative(proto, "charCodeAt", CharCodeAt);
  vm.DefineNative(proto, "concat", Concat);
  vm.DefineNative(proto, "indexOf", IndexOf);
  vm.DefineNative(proto, "lastIndexOf", LastIndexOf);
  vm.DefineNative(proto, "slice", Slice);
  vm.DefineNative(proto, "substring", Substring);
  vm.DefineNative(proto, "substr", Substr);
  vm.DefineNative(proto, "split", Split);
  vm.DefineNative(proto, "toLowerCase", ToLowerCase);
  vm.DefineNative(proto, "toUpperCase", ToUpperCase);
  // fromCharCode is placed on the String constructor, not on its prototype.
  vm.DefineNative(cls, "fromCharCode", FromCharCode);
}

void InstallNumberBuiltins(Vm& vm, Vm::Prototypes& protos) {
  // As with String, the prototype is a wrapper, holding 0 here and false for Boolean below.
  protos.number = vm.heap().Make<PrimitiveObject>(protos.object, ObjectClass::kNumber, Value::Number(0));
  FunctionObject* number = vm.DefineClass(vm.Global(), "Number", NumberCall, NumberConstruct, protos.number);
  vm.DefineNative(protos.number, "toString", NumberToStringMethod);
  vm.DefineNative(protos.number, "valueOf", NumberValueOf);
  // The constants cannot be enumerated, deleted or overwritten.
  const std::uint8_t constant = kDontEnum | kDontDelete | kReadOnly;
  vm.Define(number, "MAX_VALUE", Value::Number(std::numeric_limits<double>::max()), constant);
  // MIN_VALUE is the smallest positive denormal, not the smallest normal double.
  vm.Define(number, "MIN_VALUE", Value::Number(std::numeric_limits<double>::denorm_min()), constant);
  vm.Define(number, "NaN", Value::Number(kNaN), constant);
  vm.Define(number, "NEGATIVE_INFINITY", Value::Number(-std::numeric_limits<double>::infinity()), constant);
  vm.Define(number, "POSITIVE_INFINITY", Value::Number(std::numeric_limits<double>::infinity()), constant);

  protos.boolean = vm.heap().Make<PrimitiveObject>(protos.object, ObjectClass::kBoolean, Value::Boolean(false));
  vm.DefineClass(vm.Global(), "Boolean", BooleanCall, BooleanConstruct, protos.boolean);
  vm.DefineNative(protos.boolean, "toString", BooleanToString);
  vm.DefineNative(protos.boolean, "valueOf", BooleanValueOf);
}

}  // namespace engine::avm1
