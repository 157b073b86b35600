// Array.

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// Bit flags that scripts combine with |; they are also exposed as constants on Array.
enum SortFlag : int {
  kCaseInsensitive = 1,
  kDescending = 2,
  kUniqueSort = 4,
  kReturnIndexedArray = 8,
  kNumeric = 16,
};

ArrayObject* ThisArray(const Value& self) {
  Object* o = self.AsObject();
  // Only real arrays qualify. Called on any other `this`, the methods return undefined.
  return o && o->Class() == ObjectClass::kArray ? static_cast<ArrayObject*>(o) : nullptr;
}

// `this` as an array for a method that touches every element: the work
// counts against the instruction budget.
ArrayObject* ThisArrayCharged(Vm& vm, const Value& self) {
  ArrayObject* a = ThisArray(self);
  // The charge uses the length at entry, before any work is done.
  if (a) vm.ChargeElements(a->Length());
  return a;
}

Value MakeArray(Vm& vm, Object* proto, const Args& args) {
  ArrayObject* array = vm.heap().Make<ArrayObject>(proto);
  // A single whole, non-negative number sets the length and leaves holes. Array(3) gives length 3,
  // while Array(3.5), Array(-1) and Array("3") each give a one-element array.
  if (args.size() == 1 && args[0].IsNumber()) {
    const double n = args[0].number();
    if (n >= 0 && n == std::floor(n)) {
      // The limit is checked before the number is converted to an integer type.
      if (n > kMaxArrayLength) throw ScriptAbort("an array grew past " + std::to_string(kMaxArrayLength) + " elements");
      vm.ChargeElements(static_cast<std::uint64_t>(n));
      array->SetLength(static_cast<std::uint32_t>(n));
      return Value::Obj(array);
    }
  }
  for (std::uint32_t i = 0; i < args.size(); ++i) array->Push(args[i]);
  return Value::Obj(array);
}

Value ArrayCall(Vm& vm, const Value&, const Args& args) { return MakeArray(vm, vm.protos().array, args); }

Value Push(Vm&, const Value& self, const Args& args) {
  ArrayObject* a = ThisArray(self);
  if (!a) return Value();
  for (std::uint32_t i = 0; i < args.size(); ++i) a->Push(args[i]);
  return Value::Number(a->Length());
}

Value Pop(Vm&, const Value& self, const Args&) {
  ArrayObject* a = ThisArray(self);
  if (!a || a->Length() == 0) return Value();
  const Value last = a->At(a->Length() - 1);
  a->SetLength(a->Length() - 1);
  return last;
}

Value Shift(Vm& vm, const Value& self, const Args&) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a || a->Length() == 0) return Value();
  const Value first = a->At(0);
  // Shift and unshift move every element, which is why they charge for the whole array.
  a->Splice(0, 1, {});
  return first;
}

Value Unshift(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  a->Splice(0, 0, args.ToVector());
  return Value::Number(a->Length());
}

// A position argument: negative counts from the end; clamped to [0, length].
std::uint32_t Position(Vm& vm, const Args& args, std::uint32_t i, double fallback, std::uint32_t length) {
  double n = IntegerArg(vm, args, i, fallback);
  // For example, with length 5, -2 gives 3, -9 gives -4 which clamps to 0, and 9 clamps to 5.
  if (n < 0) n += length;
  return static_cast<std::uint32_t>(std::clamp(n, 0.0, static_cast<double>(length)));
}

Value Slice(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  const std::uint32_t length = a->Length();
  const std::uint32_t begin = Position(vm, args, 0, 0, length);
  // The end defaults to the length, so slice() copies everything. A begin at or past the end gives
  // an empty array.
  const std::uint32_t end = Position(vm, args, 1, length, length);
  ArrayObject* out = vm.NewArray();
  for (std::uint32_t i = begin; i < end; ++i) out->Push(a->At(i));
  return Value::Obj(out);
}

Value Splice(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a || args.empty()) return Value();
  const std::uint32_t length = a->Length();
  const std::uint32_t at = Position(vm, args, 0, 0, length);
  // A missing count takes everything from `at` to the end. For example, length 5, at 3, count 10
  // gives 2.
  const double count = std::clamp(IntegerArg(vm, args, 1, length - at), 0.0, static_cast<double>(length - at));
  ArrayObject* removed = vm.NewArray();
  // The removed elements are copied out before the array changes.
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) removed->Push(a->At(at + i));
  std::vector<Value> inserted;
  for (std::uint32_t i = 2; i < args.size(); ++i) inserted.push_back(args[i]);
  a->Splice(at, static_cast<std::uint32_t>(count), inserted);
  return Value::Obj(removed);
}

Value Concat(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  ArrayObject* out = vm.NewArray();
  for (std::uint32_t i = 0; i < a->Length(); ++i) out->Push(a->At(i));
  for (std::uint32_t k = 0; k < args.size(); ++k) {
    // Array arguments are flattened one level and charged; any other value is appended as it is.
    if (ArrayObject* other = ThisArrayCharged(vm, args[k])) {
      for (std::uint32_t i = 0; i < other->Length(); ++i) out->Push(other->At(i));
    } else {
      out->Push(args[k]);
    }
  }
  return Value::Obj(out);
}

std::string JoinText(Vm& vm, ArrayObject* a, const std::string& separator) {
  std::string out;
  for (std::uint32_t i = 0; i < a->Length(); ++i) {
    if (i) out += separator;
    out += vm.ToStdString(a->At(i));
    // The check runs after each element, so the join stops soon after passing the string budget.
    if (out.size() > kMaxStringBytes) throw ScriptAbort("a joined array is longer than the string budget");
  }
  return out;
}

Value Join(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  // An undefined or missing separator gives ",", so [1,2].join() gives "1,2".
  const std::string separator = args.empty() || args[0].IsUndefined() ? "," : vm.ToStdString(args[0]);
  return Value::Str(vm.NewString(JoinText(vm, a, separator)));
}

Value ToStringMethod(Vm& vm, const Value& self, const Args&) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  // On a non-array, toString gives "[object Object]".
  if (!a) return Value::Str(vm.Atom("[object Object]"));
  return Value::Str(vm.NewString(JoinText(vm, a, ",")));
}

Value Reverse(Vm& vm, const Value& self, const Args&) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  std::vector<Value> values;
  // Holes are recorded so they stay holes at the mirrored positions. For example, [1, hole, 3, 4]
  // becomes [4, 3, hole, 1].
  std::vector<bool> present;
  for (std::uint32_t i = 0; i < a->Length(); ++i) {
    values.push_back(a->At(i));
    present.push_back(a->Has(i));
  }
  const std::uint32_t n = a->Length();
  for (std::uint32_t i = 0; i < n; ++i) {
    // The values were copied first because writing in place would overwrite elements not yet read.
    if (present[n - 1 - i]) a->Set(i, values[n - 1 - i]);
    else a->Remove(i);
  }
  return self;
}

// A stable merge sort that stays in bounds whatever the comparison says
// (a script comparator may be inconsistent).
void MergeSort(std::vector<std::uint32_t>& order, const std::function<int(std::uint32_t, std::uint32_t)>& compare) {
  std::vector<std::uint32_t> buffer(order.size());
  // Bottom-up: runs of `width` are merged pairwise, and the width doubles each pass (1, 2, 4,
  // ...).
  for (std::size_t width = 1; width < order.size(); width *= 2) {
    for (std::size_t left = 0; left < order.size(); left += 2 * width) {
      const std::size_t mid = std::min(left + width, order.size());
      const std::size_t right = std::min(left + 2 * width, order.size());
      // The right element is taken only when it compares strictly less, which keeps equal elements
      // in order. Each index is copied exactly once whatever compare returns, so the result is
      // always a permutation.
      std::size_t i = left, j = mid, k = left;
      while (i < mid && j < right) buffer[k++] = compare(order[j], order[i]) < 0 ? order[j++] : order[i++];
      while (i < mid) buffer[k++] = order[i++];
      while (j < right) buffer[k++] = order[j++];
    }
    // Every pass writes every position of buffer, so swapping in the old order as the next buffer
    // leaves nothing stale.
    order.swap(buffer);
  }
}

int CompareText(const std::string& x, const std::string& y, bool caseInsensitive) {
  // Case-sensitive comparison compares bytes.
  if (!caseInsensitive) return x.compare(y);
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int cx = std::tolower(static_cast<unsigned char>(x[i]));
    const int cy = std::tolower(static_cast<unsigned char>(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  // When one string is a prefix of the other, the shorter one sorts first.
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

int CompareValues(Vm& vm, const Value& x, const Value& y, int flags) {
  int c;
  if (flags & kNumeric) {
    const double nx = vm.ToNumber(x), ny = vm.ToNumber(y);
    // NaN compares equal to every number, since both < and > are false.
    c = nx < ny ? -1 : nx > ny ? 1 : 0;
  } else {
    c = CompareText(vm.ToStdString(x), vm.ToStdString(y), flags & kCaseInsensitive);
  }
  // The result is reduced to -1, 0 or 1 before DESCENDING flips it.
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  return (flags & kDescending) ? -c : c;
}

// Sorts `a` by `compare` with the common flags; the result sort() returns.
Value SortBy(Vm& vm, ArrayObject* a, int flags, const std::function<int(const Value&, const Value&)>& compare) {
  std::vector<Value> values;
  for (std::uint32_t i = 0; i < a->Length(); ++i) values.push_back(a->At(i));
  std::vector<std::uint32_t> order(values.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Charges the length once per halving, about n log2 n in total. For example, 8 elements charge 8
  // three times (n = 8, 4, 2), 24 in all.
  for (std::size_t n = order.size(); n > 1; n /= 2) vm.ChargeElements(order.size());  // n log n comparisons
  bool tie = false;
  MergeSort(order, [&](std::uint32_t x, std::uint32_t y) {
    const int c = compare(values[x], values[y]);
    // Any equal comparison counts as a tie for UNIQUESORT.
    if (c == 0) tie = true;
    return c;
  });
  // With UNIQUESORT, any tie returns 0 and leaves the array unchanged.
  if ((flags & kUniqueSort) && tie) return Value::Number(0);
  // RETURNINDEXEDARRAY returns the original positions in sorted order and leaves the array
  // unchanged. For example, ["b","a"] gives [1,0].
  if (flags & kReturnIndexedArray) {
    ArrayObject* indices = vm.NewArray();
    for (std::uint32_t i : order) indices->Push(Value::Number(i));
    return Value::Obj(indices);
  }
  // Every position is written with Set, so a hole is filled with the value At read from it.
  for (std::uint32_t i = 0; i < order.size(); ++i) a->Set(i, values[order[i]]);
  return Value::Obj(a);
}

Value Sort(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a) return Value();
  Value comparator;
  int flags = 0;
  // A callable first argument is the comparator, with the flags second; otherwise the first
  // argument holds the flags.
  if (vm.IsCallable(args[0])) {
    comparator = args[0];
    flags = vm.ToInt32(args[1]);
  } else if (!args.empty()) {
    flags = vm.ToInt32(args[0]);
  }
  if (comparator.IsObject()) {
    return SortBy(vm, a, flags, [&](const Value& x, const Value& y) {
      const Value pair[2] = {x, y};
      // The comparator is called with undefined as `this`, and only the sign of its result is
      // used. NaN counts as 0.
      const double r = vm.ToNumber(vm.Call(comparator, Value(), Args(pair, 2)));
      const int c = r < 0 ? -1 : r > 0 ? 1 : 0;
      // DESCENDING also reverses a script comparator.
      return (flags & kDescending) ? -c : c;
    });
  }
  // Without a comparator, values compare as strings unless NUMERIC is set.
  return SortBy(vm, a, flags, [&](const Value& x, const Value& y) { return CompareValues(vm, x, y, flags); });
}

// sortOn("field" or ["field", ...], flags or [flags, ...])
Value SortOn(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* a = ThisArrayCharged(vm, self);
  if (!a || args.empty()) return Value();
  std::vector<String*> fields;
  std::vector<int> fieldFlags;
  if (ArrayObject* list = ThisArray(args[0])) {
    // Field names become atoms, which GetMember then takes as keys.
    for (std::uint32_t i = 0; i < list->Length(); ++i) fields.push_back(vm.Atom(vm.ToString(list->At(i))));
  } else {
    fields.push_back(vm.Atom(vm.ToString(args[0])));
  }
  int flags = 0;
  if (ArrayObject* list = ThisArray(args[1])) {
    for (std::uint32_t i = 0; i < list->Length(); ++i) fieldFlags.push_back(vm.ToInt32(list->At(i)));
  } else {
    flags = vm.ToInt32(args[1]);
  }
  // Fields without their own flags take `flags`, which stays 0 when the flags came as an array. So
  // sortOn(["a","b"], [NUMERIC]) compares "b" as strings.
  fieldFlags.resize(fields.size(), flags);
  // UNIQUESORT and RETURNINDEXEDARRAY come only from a single flags argument. Per-field flags
  // affect only the comparison.
  return SortBy(vm, a, flags, [&](const Value& x, const Value& y) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const int c = CompareValues(vm, vm.GetMember(x, fields[f]), vm.GetMember(y, fields[f]), fieldFlags[f]);
      if (c != 0) return c;
    }
    return 0;
  });
}

}  // namespace

void InstallArrayBuiltins(Vm& vm, Vm::Prototypes& protos) {
  // Array.prototype is itself an ArrayObject, whose prototype is Object.prototype.
  protos.array = vm.heap().Make<ArrayObject>(protos.object);
  Object* proto = protos.array;
  // Both paths build their array through MakeArray with Array.prototype.
  FunctionObject* cls = vm.DefineClass(vm.Global(), "Array", ArrayCall, MakeArray, proto);
  vm.DefineNative(proto, "push", Push);
  vm.DefineNative(proto, "pop", Pop);
  vm.DefineNative(proto, "shift", Shift);
  vm.DefineNative(proto, "unshift", Unshift);
  vm.DefineNative(proto, "slice", Slice);
  vm.DefineNative(proto, "splice", Splice);
  vm.DefineNative(proto, "concat", Concat);
  vm.DefineNative(proto, "join", Join);
  vm.DefineNative(proto, "toString", ToStringMethod);
  vm.DefineNative(proto, "reverse", Reverse);
  vm.DefineNative(proto, "sort", Sort);
  vm.DefineNative(proto, "sortOn", SortOn);
  // The constants can be neither enumerated, deleted nor changed.
  const std::uint8_t constant = kDontEnum | kDontDelete | kReadOnly;
  vm.Define(cls, "CASEINSENSITIVE", Value::Number(kCaseInsensitive), constant);
  vm.Define(cls, "DESCENDING", Value::Number(kDescending), constant);
  vm.Define(cls, "UNIQUESORT", Value::Number(kUniqueSort), constant);
  vm.Define(cls, "RETURNINDEXEDARRAY", Value::Number(kReturnIndexedArray), constant);
  vm.Define(cls, "NUMERIC", Value::Number(kNumeric), constant);
}

}  // namespace engine::avm1
