// The stack machine: runs decoded instructions of one activation, calls
// functions, and moves through with/try regions.

#include <cmath>
#include <limits>

#include "engine/avm1/conversions.h"
#include "platform/utf16.h"
#include "engine/avm1/vm.h"

namespace engine::avm1 {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Script characters by UTF-16 code unit: `start` and `count` in units.
std::string Substring(const String* s, double start, double count) {
  // A NaN or negative start becomes 0, and a start past the end becomes the length. A negative
  // count means "to the end". For the non-ASCII "héllo", start 1 and count 2 give "él" through the
  // UTF-16 round trip. ASCII text is cut by bytes directly.
  const std::size_t length = s->Length();
  if (!(start >= 0)) start = 0;
  if (start > static_cast<double>(length)) start = static_cast<double>(length);
  const auto from = static_cast<std::size_t>(start);
  std::size_t n = length - from;
  if (count >= 0 && count < static_cast<double>(n)) n = static_cast<std::size_t>(count);
  if (s->ascii()) return s->text().substr(from, n);
  const std::u16string wide = platform::Utf8ToUtf16(s->view());
  return platform::Utf16ToUtf8(std::u16string_view(wide).substr(from, n));
}

}  // namespace


void Vm::Enter(Activation& a, std::uint32_t registers) {
  // All activations share one register file. Registers are carved off its top and must be returned
  // by Leave in reverse order of Enter. New registers start undefined. stackBase marks where this
  // activation's operands begin, so Pop and Peek never reach the caller's values.
  constexpr std::uint32_t kCapacity = (kMaxCallDepth + 2) * 256u;
  if (registerTop_ + registers > kCapacity) throw ScriptAbort("the scripts' registers are exhausted");
  a.registers = &registerFile_[registerTop_];
  a.registerCount = registers;
  for (std::uint32_t i = 0; i < registers; ++i) a.registers[i] = Value();
  registerTop_ += registers;
  a.stackBase = sp_;
  a.parent = current_;
  current_ = &a;
}

void Vm::Leave(Activation& a) {
  // Resets the register top to where this activation's block began, drops any operands it left
  // above stackBase and reinstates the caller.
  registerTop_ = static_cast<std::uint32_t>(a.registers - registerFile_.get());
  sp_ = a.stackBase;
  current_ = a.parent;
}

String* Vm::LiteralAtom(Activation& a, std::uint32_t index) {
  // Each literal is interned once per code cache; later uses read the cached atom.
  String*& atom = a.cache->literals[index];
  if (!atom) atom = Atom(a.code->literals[index]);
  return atom;
}

void Vm::Push(const Value& v) {
  if (sp_ >= kMaxOperandStack)
    throw ScriptAbort("the scripts' operand stack holds more than " + std::to_string(kMaxOperandStack) + " values");
  stack_[sp_++] = v;
}

// An activation whose own operands are used up reads undefined rather than taking the caller's
// values.
Value Vm::Pop(Activation& a) { return sp_ > a.stackBase ? stack_[--sp_] : Value(); }

Args Vm::ArgsOnStack(std::uint32_t count) const {
  // Walks downward from the top with stride -1. If the script pushed c, b, a, the call sees a, b,
  // c. The values stay on the stack, so each call site drops them itself with sp_ -= count after
  // the call.
  return count ? Args(&stack_[sp_ - 1], count, -1) : Args();
}

Value Vm::Peek(Activation& a) { return sp_ > a.stackBase ? stack_[sp_ - 1] : Value(); }

// Before SWF 5, comparisons and logic produce 1 or 0 instead of booleans.
void Vm::PushBool(bool b) { Push(version_ < 5 ? Value::Number(b ? 1 : 0) : Value::Boolean(b)); }

// ---- calls ----

Value Vm::CallFunction(FunctionObject* fn, const Value& thisValue, const Args& args, Object* home,
                       Activation* caller) {
  // Built-ins get their own depth guard here. Script functions take theirs in RunScriptFunction,
  // so both count toward the call depth limit.
  if (fn->IsNative()) {
    DepthGuard guard(*this);
    return fn->native(*this, thisValue, args);
  }
  return RunScriptFunction(fn, thisValue, args, home, caller);
}

// Each call gets a fresh activation object for its locals, linked in front of the scope captured
// where the function was defined. Target, this and pool come from the function object. Functions
// without version2 get four registers.
Value Vm::RunScriptFunction(FunctionObject* fn, const Value& thisValue, const Args& args, Object* home,
                            Activation* caller) {
  DepthGuard guard(*this);
  const FunctionInfo& info = *fn->info;
  Activation act;
  act.code = fn->code;
  act.cache = fn->cache;
  act.pc = info.begin;
  act.locals = heap_.Make<Object>(nullptr, ObjectClass::kActivation);
  act.scope = heap_.Make<Scope>(act.locals, fn->scope);
  act.target = act.originalTarget = act.scopeTarget = fn->target;
  act.thisValue = thisValue;
  act.callee = fn;
  act.home = home;
  act.pool = fn->pool;
  Enter(act, info.version2 ? info.registerCount : 4);
  try {
    // A named local is stored on the activation object under its property key.
    auto local = [&](String* name, const Value& v) { SetKeyed(act.locals, Key(name), name, v); };
    // Builds a new arguments array on each use, with `callee` and `caller` (null when the caller
    // runs outside a function).
    auto arguments = [&]() {
      ArrayObject* list = NewArray();
      for (std::uint32_t i = 0; i < args.size(); ++i) list->Push(args[i]);
      Define(list, "callee", Value::Obj(fn));
      Define(list, "caller", caller && caller->callee ? Value::Obj(caller->callee) : Value::Null());
      return Value::Obj(list);
    };
    if (info.version2) {
      // Preloads fill registers from 1 in a fixed order: this, arguments, super, _root, _parent,
      // _global. Each flag present takes the next number, so flags for this and _global put this
      // in register 1 and _global in register 2. A number past registerCount is skipped but still
      // used up.
      std::uint32_t reg = 1;
      auto preload = [&](const Value& v) {
        if (reg < act.registerCount) act.registers[reg] = v;
        ++reg;
      };
      const std::uint16_t flags = info.flags;
      if (flags & kPreloadThis) preload(thisValue);
      if (flags & kPreloadArguments) preload(arguments());
      if (flags & kPreloadSuper) preload(Value::Obj(SuperFor(act)));
      if (flags & kPreloadRoot) {
        Object* root = host_ ? host_->Root(act.target) : nullptr;
        preload(root ? Value::Obj(root) : Value());
      }
      if (flags & kPreloadParent) preload(GetVariable(act, names_.parent));
      if (flags & kPreloadGlobal) preload(Value::Obj(global_));
      // `arguments` becomes a local only when it was neither preloaded nor suppressed.
      if (!(flags & (kPreloadArguments | kSuppressArguments))) local(names_.arguments, arguments());
      for (std::uint32_t i = 0; i < info.params.size(); ++i) {
        const FunctionInfo::Param& p = info.params[i];
        // Register 0 marks a parameter stored by name. Parameters beyond the passed arguments read
        // undefined from Args.
        if (p.reg != 0) {
          if (p.reg < act.registerCount) act.registers[p.reg] = args[i];
        } else {
          local(LiteralAtom(act, p.name), args[i]);
        }
      }
    } else {
      // `arguments` is set after the parameters, so it replaces a parameter of that name.
      for (std::uint32_t i = 0; i < info.params.size(); ++i) local(LiteralAtom(act, info.params[i].name), args[i]);
      local(names_.arguments, arguments());
    }
    const Value result = Execute(act);
    Leave(act);
    return result;
  } catch (...) {
    // Unwinds the register file and stack for ScriptThrow and ScriptAbort alike before passing the
    // exception on.
    Leave(act);
    throw;
  }
}

Value Vm::ConstructWith(const Value& fnValue, const Args& args, Activation* caller) {
  // A non-callable constructor yields undefined. When `prototype` is not an object, protos_.object
  // is used instead.
  if (!IsCallable(fnValue)) return Value();
  auto* fn = static_cast<FunctionObject*>(fnValue.object());
  Object* proto = GetKeyed(fnValue, Key(names_.prototype)).AsObject();
  if (!proto) proto = protos_.object;
  // Built-ins with a construct hook make their own object. Otherwise a plain object receives
  // `__constructor__`, plus `constructor` before SWF 6. The function then runs on it with `proto`
  // as home, so `super` inside looks above that prototype. The function's return value is
  // discarded and the new object is always the result.
  if (fn->IsNative() && fn->construct) {
    DepthGuard guard(*this);
    return fn->construct(*this, proto, args);
  }
  Object* object = heap_.Make<Object>(proto);
  Define(object, "__constructor__", fnValue);
  if (version_ < 6) Define(object, "constructor", fnValue);
  CallFunction(fn, Value::Obj(object), args, proto, caller);
  return Value::Obj(object);
}

Value Vm::Call(const Value& fn, const Value& thisValue, const Args& args) {
  if (!IsCallable(fn)) return Value();
  // reentry_ stays above zero while the host calls into scripts, and Execute skips collections in
  // that state.
  ++reentry_;
  struct Restore {
    int& n;
    ~Restore() { --n; }
  } restore{reentry_};
  return CallFunction(static_cast<FunctionObject*>(fn.object()), thisValue, args, nullptr, current_);
}

Value Vm::Construct(const Value& fn, const Args& args) {
  ++reentry_;
  struct Restore {
    int& n;
    ~Restore() { --n; }
  } restore{reentry_};
  return ConstructWith(fn, args, current_);
}

void Vm::Throw(const Value& v) {
  // The exception carries no value, so the thrown value waits in thrown_ for Execute's catch to
  // pick up.
  thrown_ = v;
  throw ScriptThrow();
}

// ---- regions ----

std::uint32_t Vm::Transfer(Activation& a, std::uint32_t target) {
  // Decides where a jump to `target` lands, working through the open regions from innermost
  // outward. A with region the jump leaves restores the scope and is dropped. A try statement that
  // contains the target sets its phase and lets the jump stand. Leaving a try statement whose
  // finally block has not run diverts to that block and remembers the jump. kReturnNow means a
  // pending return completed.
  while (!a.regions.empty()) {
    Region& r = a.regions.back();
    if (r.kind == Region::Kind::kWith) {
      if (target >= r.begin && target < r.end) return target;
      a.scope = r.savedScope;
      a.regions.pop_back();
      continue;
    }
    const TryInfo& t = *r.info;
    if (target >= t.tryBegin && target < t.end) {
      // With tryBegin 10, catchBegin 20, finallyBegin 30 and end 40, a target of 25 is in the
      // catch phase and 35 in the finally phase.
      const Region::Phase where = target < t.catchBegin     ? Region::Phase::kTry
                                  : target < t.finallyBegin ? Region::Phase::kCatch
                                                            : Region::Phase::kFinally;
      if (where == Region::Phase::kCatch && r.phase == Region::Phase::kTry) {
        // The try block ran to its end: the catch block is skipped.
        target = t.finallyBegin;
        continue;
      }
      r.phase = where;
      return target;
    }
    // Leaving the statement: its finally block runs first.
    if (r.phase != Region::Phase::kFinally && t.hasFinally && t.finallyBegin < t.end) {
      r.phase = Region::Phase::kFinally;
      r.pending = Region::Pending::kJump;
      r.pendingTarget = target;
      return t.finallyBegin;
    }
    const Region::Pending pending = r.pending;
    const std::uint32_t pendingTarget = r.pendingTarget;
    const Value pendingValue = r.pendingValue;
    const bool completed = target == t.end;  // the finally block ran to its end
    a.regions.pop_back();
    // A finally block left by its own jump, not by reaching `end`, drops the pending jump, throw
    // or return.
    if (!completed) continue;  // a jump out of the finally block drops what was pending
    switch (pending) {
      case Region::Pending::kNone: break;
      case Region::Pending::kJump: target = pendingTarget; break;
      // Throw raises ScriptThrow and never returns, so this case does not fall into the next.
      case Region::Pending::kThrow: Throw(pendingValue);
      case Region::Pending::kReturn:
        // BeginReturn may find another finally block further out. It then sets a.pc there, and
        // returning a.pc resumes at that block.
        if (BeginReturn(a, pendingValue)) return kReturnNow;
        return a.pc;
    }
  }
  return target;
}

// Walks outward, restoring the scope of each with region it passes. The first try statement whose
// finally block has not run takes the return as pending and sends pc there, and the result is then
// false. It is true when no finally block intervenes, with the value in returnValue.
bool Vm::BeginReturn(Activation& a, const Value& value) {
  while (!a.regions.empty()) {
    Region& r = a.regions.back();
    if (r.kind == Region::Kind::kTry && r.phase != Region::Phase::kFinally && r.info->hasFinally &&
        r.info->finallyBegin < r.info->end) {
      r.phase = Region::Phase::kFinally;
      r.pending = Region::Pending::kReturn;
      r.pendingValue = value;
      a.pc = r.info->finallyBegin;
      return false;
    }
    if (r.kind == Region::Kind::kWith) a.scope = r.savedScope;
    a.regions.pop_back();
  }
  a.returnValue = value;
  return true;
}

// The innermost try still in its try phase with a catch block gets the value, in a register or as
// a local. One that is already catching, or has no catch, runs its finally block with the throw
// pending. Otherwise it is dropped and the search moves outward. False sends the throw on to the
// calling activation.
bool Vm::HandleThrow(Activation& a, const Value& thrown) {
  while (!a.regions.empty()) {
    Region& r = a.regions.back();
    if (r.kind == Region::Kind::kWith) {
      a.scope = r.savedScope;
      a.regions.pop_back();
      continue;
    }
    const TryInfo& t = *r.info;
    if (r.phase == Region::Phase::kTry && t.hasCatch) {
      r.phase = Region::Phase::kCatch;
      if (t.catchInRegister) {
        if (t.catchRegister < a.registerCount) a.registers[t.catchRegister] = thrown;
      } else if (t.catchName != kNoLiteral) {
        DefineLocal(a, LiteralAtom(a, t.catchName), thrown);
      }
      a.pc = t.catchBegin;
      return true;
    }
    if (r.phase != Region::Phase::kFinally && t.hasFinally && t.finallyBegin < t.end) {
      r.phase = Region::Phase::kFinally;
      r.pending = Region::Pending::kThrow;
      r.pendingValue = thrown;
      a.pc = t.finallyBegin;
      return true;
    }
    a.regions.pop_back();
  }
  return false;
}

// ---- the loop ----

Value Vm::Execute(Activation& a) {
  // Collections happen only at top level (reentry_ 0), here on entry and on backward jumps.
  if (reentry_ == 0 && heap_.WantsCollection()) CollectGarbage();
  const Instruction* code = a.code->instructions.data();
  // The outer loop restarts the dispatch after a throw is caught inside this activation.
  for (;;) {
    try {
      for (;;) {
        // Every instruction spends one unit of the shared budget. BudgetSpent is called when it
        // reaches zero.
        if (--budget_ == 0) BudgetSpent();
        const Instruction& ins = code[a.pc++];
        switch (ins.op) {
          case Op::kEnd: {
            // Reaching the end inside open regions may still owe a finally block or a pending
            // return. When Transfer leaves pc unchanged, the function ends with undefined.
            const std::uint32_t here = a.pc - 1;
            if (a.regions.empty()) return Value();
            const std::uint32_t next = Transfer(a, here);
            if (next == kReturnNow) return a.returnValue;
            if (next == here) return Value();
            a.pc = next;
            break;
          }
          // A boundary between try, catch and finally blocks. Transfer skips the catch block after
          // a normal try and resumes pending work after a finally block.
          case Op::kRegionEdge: {
            if (a.regions.empty()) break;
            const std::uint32_t here = a.pc - 1;
            const std::uint32_t next = Transfer(a, here);
            if (next == kReturnNow) return a.returnValue;
            if (next != here) a.pc = next;
            break;
          }
          // Accepted and ignored.
          case Op::kUnknown:
          case Op::kToggleQuality:
          case Op::kStopSounds:
          case Op::kEndDrag:
            break;

          // ---- stack and registers ----
          case Op::kPushString: Push(Value::Str(LiteralAtom(a, ins.a))); break;
          case Op::kPushNumber: Push(Value::Number(ins.number)); break;
          case Op::kPushNull: Push(Value::Null()); break;
          case Op::kPushUndefined: Push(Value()); break;
          case Op::kPushBool: Push(Value::Boolean(ins.a != 0)); break;
          // An out-of-range register reads as undefined and a store to one is ignored.
          case Op::kPushRegister: Push(ins.a < a.registerCount ? a.registers[ins.a] : Value()); break;
          case Op::kPushConstant:
            // A constant index with no pool in force, or past its end, pushes undefined.
            Push(a.pool && ins.a < a.pool->size() ? Value::Str((*a.pool)[ins.a]) : Value());
            break;
          case Op::kStoreRegister:
            // The value is copied and stays on the stack.
            if (ins.a < a.registerCount) a.registers[ins.a] = Peek(a);
            break;
          case Op::kPop: Pop(a); break;
          case Op::kPushDuplicate: Push(Peek(a)); break;
          case Op::kStackSwap: {
            const Value x = Pop(a), y = Pop(a);
            Push(x);
            Push(y);
            break;
          }
          case Op::kConstantPool: {
            // Each pool's atoms are built once per code cache and reused on later runs. Setting
            // a.pool also decides the pool that functions defined after this point capture.
            std::vector<String*>& pool = a.cache->pools[ins.a];
            if (!a.cache->poolsReady[ins.a]) {
              for (std::uint32_t literal : a.code->pools[ins.a]) pool.push_back(LiteralAtom(a, literal));
              a.cache->poolsReady[ins.a] = true;
            }
            a.pool = &pool;
            break;
          }

          // ---- arithmetic of SWF 4 (numbers only) ----
          case Op::kAdd:
          case Op::kSubtract:
          case Op::kMultiply:
          case Op::kDivide:
          case Op::kModulo: {
            // The top operand is y, so pushing 7 then 2 and subtracting gives 5. fmod keeps x's
            // sign, so -7 modulo 2 is -1.
            const double y = ToNumber(Pop(a)), x = ToNumber(Pop(a));
            switch (ins.op) {
              case Op::kAdd: Push(Value::Number(x + y)); break;
              case Op::kSubtract: Push(Value::Number(x - y)); break;
              case Op::kMultiply: Push(Value::Number(x * y)); break;
              case Op::kModulo: Push(Value::Number(std::fmod(x, y))); break;
              default:
                // Before SWF 5, division by zero yields the string "#ERROR#" rather than a number.
                if (y == 0 && version_ < 5) Push(Value::Str(Atom("#ERROR#")));
                else Push(Value::Number(x / y));
            }
            break;
          }
          case Op::kEquals: {
            const double y = ToNumber(Pop(a)), x = ToNumber(Pop(a));
            // A numeric comparison, so NaN is never equal, not even to itself.
            PushBool(x == y);
            break;
          }
          case Op::kLess: {
            const double y = ToNumber(Pop(a)), x = ToNumber(Pop(a));
            PushBool(x < y);
            break;
          }
          case Op::kAnd: {
            const bool y = ToBoolean(Pop(a)), x = ToBoolean(Pop(a));
            PushBool(x && y);
            break;
          }
          case Op::kOr: {
            const bool y = ToBoolean(Pop(a)), x = ToBoolean(Pop(a));
            PushBool(x || y);
            break;
          }
          case Op::kNot: PushBool(!ToBoolean(Pop(a))); break;
          case Op::kToInteger: Push(Value::Number(ToInt32(Pop(a)))); break;

          // ---- strings ----
          case Op::kStringEquals:
          case Op::kStringLess:
          case Op::kStringGreater: {
            String* y = ToString(Pop(a));
            String* x = ToString(Pop(a));
            // The comparison uses the UTF-8 bytes.
            const int c = x->text().compare(y->text());
            PushBool(ins.op == Op::kStringEquals ? c == 0 : ins.op == Op::kStringLess ? c < 0 : c > 0);
            break;
          }
          case Op::kStringLength:
          case Op::kMbStringLength:
            // Both variants count UTF-16 units.
            Push(Value::Number(static_cast<double>(ToString(Pop(a))->Length())));
            break;
          case Op::kStringAdd: {
            String* y = ToString(Pop(a));
            String* x = ToString(Pop(a));
            Push(Value::Str(Concatenate(x, y)));
            break;
          }
          case Op::kStringExtract:
          case Op::kMbStringExtract: {
            const double count = ToNumber(Pop(a)), index = ToNumber(Pop(a));
            String* s = ToString(Pop(a));
            // The index is 1-based: "hello" with index 2 and count 3 starts at 1 and gives "ell".
            // A NaN index starts at 0 and a NaN count runs to the end.
            Push(Value::Str(NewString(Substring(s, std::isnan(index) ? 0 : index - 1, std::isnan(count) ? -1 : count))));
            break;
          }
          case Op::kCharToAscii:
          case Op::kMbCharToAscii: {
            String* s = ToString(Pop(a));
            // An empty string gives NaN.
            if (s->empty()) {
              Push(Value::Number(kNaN));
              break;
            }
            const std::u16string wide = platform::Utf8ToUtf16(s->view());
            // The plain variant returns the first UTF-16 unit. The multibyte one joins a surrogate
            // pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            char32_t c = wide[0];
            if (ins.op == Op::kMbCharToAscii && c >= 0xD800 && c <= 0xDBFF && wide.size() > 1)
              c = 0x10000 + ((c - 0xD800) << 10) + (wide[1] - 0xDC00);
            Push(Value::Number(c));
            break;
          }
          case Op::kAsciiToChar:
          case Op::kMbAsciiToChar: {
            const std::int32_t code = ToInt32(Pop(a));
            std::string text;
            // Codes of zero or below push an empty string.
            if (code > 0) platform::AppendUtf8(text, static_cast<char32_t>(code));
            Push(Value::Str(NewString(std::move(text))));
            break;
          }

          // ---- values of SWF 5 and later ----
          case Op::kAdd2: {
            const Value y = ToPrimitive(Pop(a), Hint::kDefault);
            const Value x = ToPrimitive(Pop(a), Hint::kDefault);
            // Either primitive being a string means concatenation, so 1 and "2" give "12".
            // Otherwise the numbers are added.
            if (x.IsString() || y.IsString()) {
              String* xs = ToString(x);
              String* ys = ToString(y);
              Push(Value::Str(Concatenate(xs, ys)));
            } else {
              Push(Value::Number(ToNumber(x) + ToNumber(y)));
            }
            break;
          }
          case Op::kLess2:
          case Op::kGreater: {
            Value y = ToPrimitive(Pop(a), Hint::kNumber);
            Value x = ToPrimitive(Pop(a), Hint::kNumber);
            // x > y is computed as y < x. Two strings compare by bytes, and a NaN on either side
            // pushes undefined instead of false.
            if (ins.op == Op::kGreater) std::swap(x, y);
            if (x.IsString() && y.IsString()) {
              Push(Value::Boolean(x.string()->text() < y.string()->text()));
              break;
            }
            const double nx = ToNumber(x), ny = ToNumber(y);
            if (std::isnan(nx) || std::isnan(ny)) Push(Value());
            else Push(Value::Boolean(nx < ny));
            break;
          }
          case Op::kEquals2: {
            const Value y = Pop(a), x = Pop(a);
            Push(Value::Boolean(LooseEquals(x, y)));
            break;
          }
          case Op::kStrictEquals: {
            const Value y = Pop(a), x = Pop(a);
            Push(Value::Boolean(StrictEquals(x, y)));
            break;
          }
          case Op::kBitAnd:
          case Op::kBitOr:
          case Op::kBitXor:
          case Op::kBitLShift:
          case Op::kBitRShift:
          case Op::kBitURShift: {
            const std::int32_t y = ToInt32(Pop(a)), x = ToInt32(Pop(a));
            const auto ux = static_cast<std::uint32_t>(x);
            // Shift counts use their low five bits, so shifting 1 left by 33 gives 2.
            const auto shift = static_cast<std::uint32_t>(y) & 31;
            double r = 0;
            switch (ins.op) {
              case Op::kBitAnd: r = x & y; break;
              case Op::kBitOr: r = x | y; break;
              case Op::kBitXor: r = x ^ y; break;
              // Shifted as unsigned bits and then read back as signed, so 1 << 31 gives
              // -2147483648.
              case Op::kBitLShift: r = static_cast<std::int32_t>(ux << shift); break;
              case Op::kBitRShift: r = x >> shift; break;
              // The unsigned shift result stays unsigned, so -1 >>> 0 gives 4294967295.
              default: r = ux >> shift; break;
            }
            Push(Value::Number(r));
            break;
          }
          case Op::kIncrement: Push(Value::Number(ToNumber(Pop(a)) + 1)); break;
          case Op::kDecrement: Push(Value::Number(ToNumber(Pop(a)) - 1)); break;
          case Op::kToNumber: Push(Value::Number(ToNumber(Pop(a)))); break;
          case Op::kToString: Push(Value::Str(ToString(Pop(a)))); break;
          case Op::kTypeOf: Push(Value::Str(TypeOf(Pop(a)))); break;

          // ---- variables and members ----
          case Op::kGetVariable: {
            String* name = MemberName(Pop(a));
            Push(GetVariable(a, name));
            break;
          }
          case Op::kSetVariable: {
            const Value value = Pop(a);
            String* name = MemberName(Pop(a));
            SetVariable(a, name, value);
            break;
          }
          case Op::kDefineLocal: {
            const Value value = Pop(a);
            DefineLocal(a, MemberName(Pop(a)), value);
            break;
          }
          case Op::kDefineLocal2: {
            String* name = MemberName(Pop(a));
            Object* locals = a.locals ? a.locals : global_;
            // Declares the name undefined only when the locals (or the global object outside
            // functions) lack it, so an existing value survives.
            if (!locals->Properties().Find(Key(name))) DefineLocal(a, name, Value());
            break;
          }
          case Op::kDelete: {
            const Value name = Pop(a), object = Pop(a);
            Object* o = object.AsObject();
            // Deleting from a non-object pushes false.
            PushBool(o && DeleteMember(o, MemberName(name)));
            break;
          }
          case Op::kDelete2: PushBool(DeleteVariable(a, MemberName(Pop(a)))); break;
          case Op::kGetMember: {
            const Value name = Pop(a), object = Pop(a);
            // An integral number within the array's length reads the element directly, and a hole
            // gives undefined. Anything else goes through the named property lookup.
            if (name.IsNumber() && object.IsObject() && object.object()->Class() == ObjectClass::kArray) {
              const double n = name.number();
              auto* array = static_cast<ArrayObject*>(object.object());
              if (n >= 0 && n < array->Length() && n == std::floor(n)) {
                Push(array->At(static_cast<std::uint32_t>(n)));
                break;
              }
            }
            Push(GetKeyed(object, Key(MemberName(name))));
            break;
          }
          case Op::kSetMember: {
            const Value value = Pop(a), name = Pop(a), object = Pop(a);
            Object* o = object.AsObject();
            if (!o) break;
            if (name.IsNumber() && o->Class() == ObjectClass::kArray) {
              const double n = name.number();
              // An integral index below kMaxArrayLength is stored as an element and may lengthen
              // the array. Other names become properties.
              if (n >= 0 && n < kMaxArrayLength && n == std::floor(n)) {
                static_cast<ArrayObject*>(o)->Set(static_cast<std::uint32_t>(n), value);
                break;
              }
            }
            String* atom = MemberName(name);
            SetKeyed(o, Key(atom), atom, value);
            break;
          }
          case Op::kInitArray: {
            const double n = ToNumber(Pop(a));
            // The count is limited to this activation's operands. The first value popped becomes
            // element 0, so pushing 3, 2, 1 with a count of 3 builds [1, 2, 3].
            const std::uint32_t available = sp_ - a.stackBase;
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            ArrayObject* array = NewArray();
            for (std::uint32_t i = 0; i < count; ++i) array->Push(Pop(a));
            Push(Value::Obj(array));
            break;
          }
          case Op::kInitObject: {
            const double n = ToNumber(Pop(a));
            // Each pair has the value on top and the name below it, so at most half the operands
            // can be used.
            const std::uint32_t available = (sp_ - a.stackBase) / 2;
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            Object* object = NewObject();
            for (std::uint32_t i = 0; i < count; ++i) {
              const Value value = Pop(a);
              String* name = MemberName(Pop(a));
              SetKeyed(object, Key(name), name, value);
            }
            Push(Value::Obj(object));
            break;
          }
          case Op::kEnumerate:
          case Op::kEnumerate2: {
            Value object = Pop(a);
            if (ins.op == Op::kEnumerate) object = GetVariable(a, MemberName(object));
            // The null sits below the names and stops the enumeration loop. kEnumerate first looks
            // the object up by variable name, while kEnumerate2 uses the value itself.
            Push(Value::Null());
            if (Object* o = object.AsObject())
              for (String* name : EnumerableNames(o)) Push(Value::Str(name));
            break;
          }
          case Op::kInstanceOf: {
            const Value constructor = Pop(a), object = Pop(a);
            Push(Value::Boolean(InstanceOf(object, constructor.AsObject())));
            break;
          }
          case Op::kCastOp: {
            // The object is on top and the constructor below. The result is the object itself, or
            // null when it is no instance.
            const Value object = Pop(a), constructor = Pop(a);
            Push(InstanceOf(object, constructor.AsObject()) ? object : Value::Null());
            break;
          }
          case Op::kImplementsOp: {
            const Value constructor = Pop(a);
            const double n = ToNumber(Pop(a));
            const std::uint32_t available = sp_ - a.stackBase;
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            // Every counted operand is popped, but only objects are recorded, and only when the
            // constructor is callable.
            auto* cls = IsCallable(constructor) ? static_cast<FunctionObject*>(constructor.object()) : nullptr;
            for (std::uint32_t i = 0; i < count; ++i) {
              const Value iface = Pop(a);
              if (cls && iface.IsObject()) cls->interfaces.push_back(iface.object());
            }
            break;
          }
          case Op::kExtends: {
            const Value superclass = Pop(a), subclass = Pop(a);
            Object* sub = subclass.AsObject();
            Object* super = superclass.AsObject();
            if (!sub || !super) break;
            // The subclass gets a new prototype whose own prototype is the superclass's. Its
            // `__constructor__` lets super() find the superclass constructor.
            Object* proto = heap_.Make<Object>(GetKeyed(superclass, Key(names_.prototype)).AsObject());
            Define(proto, "__constructor__", superclass);
            SetKeyed(sub, Key(names_.prototype), names_.prototype, Value::Obj(proto));
            break;
          }

          // ---- functions ----
          case Op::kDefineFunction: {
            const FunctionInfo& info = a.code->functions[ins.a];
            // The function keeps the code, cache, scope, constant pool and target in force at this
            // point. A named function becomes a local, while an anonymous one is pushed.
            FunctionObject* fn = heap_.Make<FunctionObject>(protos_.function, a.code, a.cache, &info, a.scope, a.pool,
                                                            a.target);
            Object* proto = NewObject();
            Define(proto, "constructor", Value::Obj(fn));
            Define(fn, "prototype", Value::Obj(proto));
            String* name = info.name == kNoLiteral ? nullptr : LiteralAtom(a, info.name);
            if (name && !name->empty()) DefineLocal(a, name, Value::Obj(fn));
            else Push(Value::Obj(fn));
            break;
          }
          case Op::kCallFunction: {
            String* name = MemberName(Pop(a));
            const double n = ToNumber(Pop(a));
            const std::uint32_t available = sp_ - a.stackBase;
            // A name that is not callable still drops its arguments and pushes undefined. The
            // call's this is the current target.
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            const Value fn = GetVariable(a, name);
            Value result;
            if (IsCallable(fn)) {
              const Value self = a.target ? Value::Obj(a.target) : Value();
              result = CallFunction(static_cast<FunctionObject*>(fn.object()), self,
                                    ArgsOnStack(count), nullptr, &a);
            }
            sp_ -= count;
            Push(result);
            break;
          }
          case Op::kCallMethod: {
            const Value nameValue = Pop(a), object = Pop(a);
            const double n = ToNumber(Pop(a));
            const std::uint32_t available = sp_ - a.stackBase;
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            const Args args = ArgsOnStack(count);
            Value result;
            Value fn;
            Value self = object;
            Object* home = nullptr;
            Object* o = object.AsObject();
            // An undefined or empty name calls the object itself with an undefined this. On a
            // super object it calls the superclass constructor on the same this. home becomes that
            // constructor's prototype, so super inside it looks higher still.
            if (nameValue.IsUndefined() || (nameValue.IsString() && nameValue.string()->empty())) {
              if (o && o->Class() == ObjectClass::kSuper) {
                // super(...): the superclass constructor on this object.
                auto* super = static_cast<SuperObject*>(o);
                Object* base = super->home;
                Value ctor;
                if (base) Lookup(base, Key(names_.constructor2), Value::Obj(super->thisObject), ctor);
                fn = ctor;
                self = Value::Obj(super->thisObject);
                home = IsCallable(ctor) ? GetKeyed(ctor, Key(names_.prototype)).AsObject() : nullptr;
              } else {
                fn = object;
                self = Value();
              }
            } else {
              // GetKeyed reports the prototype the method was found on as home, which is where
              // `super` inside it starts.
              fn = GetKeyed(object, Key(MemberName(nameValue)), &home);
              // A method reached through super runs on the original this.
              if (o && o->Class() == ObjectClass::kSuper) self = Value::Obj(static_cast<SuperObject*>(o)->thisObject);
            }
            if (IsCallable(fn))
              result = CallFunction(static_cast<FunctionObject*>(fn.object()), self, args, home, &a);
            sp_ -= count;
            Push(result);
            break;
          }
          case Op::kNewObject:
          case Op::kNewMethod: {
            Value ctor;
            if (ins.op == Op::kNewObject) {
              // kNewObject finds the constructor by variable name. kNewMethod resolves it like
              // kCallMethod, with an empty name meaning the object itself.
              ctor = GetVariable(a, MemberName(Pop(a)));
            } else {
              const Value nameValue = Pop(a), object = Pop(a);
              ctor = nameValue.IsUndefined() || (nameValue.IsString() && nameValue.string()->empty())
                         ? object
                         : GetKeyed(object, Key(MemberName(nameValue)));
            }
            const double n = ToNumber(Pop(a));
            const std::uint32_t available = sp_ - a.stackBase;
            const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            const Value result = ConstructWith(ctor, ArgsOnStack(count), &a);
            sp_ -= count;
            Push(result);
            break;
          }
          case Op::kReturn: {
            const Value value = Pop(a);
            // With open regions, a finally block may have to run before the value leaves the
            // function.
            if (a.regions.empty()) return value;
            if (BeginReturn(a, value)) return a.returnValue;
            break;
          }

          // ---- control flow ----
          case Op::kJump:
          case Op::kIf: {
            // kIf pops its condition and jumps only when it is true.
            if (ins.op == Op::kIf && !ToBoolean(Pop(a))) break;
            std::uint32_t target = ins.a;
            if (!a.regions.empty()) {
              target = Transfer(a, target);
              if (target == kReturnNow) return a.returnValue;
            }
            // Backward jumps are where long loops let the heap collect, and only at top level.
            if (target < a.pc && reentry_ == 0 && heap_.WantsCollection()) CollectGarbage();
            a.pc = target;
            break;
          }
          case Op::kWith: {
            const Value object = Pop(a);
            Region r;
            r.kind = Region::Kind::kWith;
            // The region covers the next instruction up to ins.a. It is pushed even for a value
            // with no object, so leaving it always restores the saved scope.
            r.begin = a.pc;
            r.end = ins.a;
            r.savedScope = a.scope;
            a.regions.push_back(r);
            if (Object* o = ToObject(object)) a.scope = heap_.Make<Scope>(o, a.scope);
            break;
          }
          case Op::kTry: {
            Region r;
            r.kind = Region::Kind::kTry;
            r.info = &a.code->tries[ins.a];
            a.regions.push_back(r);
            break;
          }
          // Throw never returns, so no break follows.
          case Op::kThrow: Throw(Pop(a));

          // ---- timelines ----
          case Op::kNextFrame:
            if (StageObject* clip = TargetClip(a)) clip->NextFrame(*this);
            break;
          case Op::kPrevFrame:
            if (StageObject* clip = TargetClip(a)) clip->PrevFrame(*this);
            break;
          case Op::kPlay:
            if (StageObject* clip = TargetClip(a)) clip->SetPlaying(true);
            break;
          case Op::kStop:
            if (StageObject* clip = TargetClip(a)) clip->SetPlaying(false);
            break;
          case Op::kGotoFrame:
            if (StageObject* clip = TargetClip(a)) clip->GotoFrame(*this, static_cast<int>(ins.a), AfterGoto::kKeep);
            break;
          case Op::kGotoLabel:
            if (StageObject* clip = TargetClip(a)) {
              const int frame = clip->FindLabel(a.code->literals[ins.a]);
              if (frame >= 0) clip->GotoFrame(*this, frame, AfterGoto::kKeep);
            }
            break;
          case Op::kGotoFrame2:
            // Bit 0 of the flags chooses play or stop after the jump, and ins.a is the bias added
            // to the frame.
            GotoFrameValue(a, Pop(a), ins.flags & 1 ? AfterGoto::kPlay : AfterGoto::kStop, static_cast<int>(ins.a));
            break;
          case Op::kSetTarget: SetTargetPath(a, a.code->literals[ins.a]); break;
          case Op::kSetTarget2: {
            const Value target = Pop(a);
            if (target.IsObject()) SetTargetObject(a, target.object());
            else SetTargetPath(a, ToString(target)->view());
            break;
          }
          case Op::kGetProperty: {
            const double index = ToNumber(Pop(a));
            StageObject* clip = ClipAt(a, Pop(a));
            // The property number is truncated, and a missing clip or an index outside the table
            // pushes undefined.
            if (clip && index >= 0 && index < kStagePropertyCount)
              Push(clip->GetProperty(*this, static_cast<StageProperty>(static_cast<int>(index))));
            else
              Push(Value());
            break;
          }
          case Op::kSetProperty: {
            const Value value = Pop(a);
            const double index = ToNumber(Pop(a));
            StageObject* clip = ClipAt(a, Pop(a));
            if (clip && index >= 0 && index < kStagePropertyCount)
              clip->SetProperty(*this, static_cast<StageProperty>(static_cast<int>(index)), value);
            break;
          }
          case Op::kCloneSprite: {
            const std::int32_t depth = ToInt32(Pop(a));
            String* name = ToString(Pop(a));
            if (StageObject* source = ClipAt(a, Pop(a))) source->Duplicate(*this, name->view(), depth - 16384);
            break;
          }
          case Op::kRemoveSprite:
            if (StageObject* clip = ClipAt(a, Pop(a))) clip->RemoveFromStage(*this);
            break;
          case Op::kStartDrag: {
            // The operands are popped without starting a drag. A true constraint flag means four
            // more values follow.
            Pop(a);  // target
            Pop(a);  // lock centre
            if (ToBoolean(Pop(a)))
              for (int i = 0; i < 4; ++i) Pop(a);  // the constraint rectangle
            break;
          }
          case Op::kWaitForFrame:
          case Op::kWaitForFrame2: {
            StageObject* clip = TargetClip(a);
            // kWaitForFrame holds the frame in ins.a and the skip target in ins.b. kWaitForFrame2
            // pops a 1-based frame and skips to ins.a. The jump is taken when the frame is not
            // below the total frame count, which includes NaN.
            double frame = ins.op == Op::kWaitForFrame ? ins.a : ToNumber(Pop(a)) - 1;
            if (clip) {
              const double total = ToNumber(clip->GetProperty(*this, StageProperty::kTotalFrames));
              if (!(frame < total)) a.pc = ins.op == Op::kWaitForFrame ? ins.b : ins.a;
            }
            break;
          }
          case Op::kCall: CallFrame(a, Pop(a)); break;
          case Op::kTargetPath: {
            const Value v = Pop(a);
            Object* o = v.AsObject();
            if (o && o->Class() == ObjectClass::kStage)
              Push(Value::Str(NewString(static_cast<StageObject*>(o)->TargetPath())));
            else
              Push(Value());
            break;
          }
          case Op::kGetUrl:
            if (host_) host_->GetUrl(*this, a.target, a.code->literals[ins.a], a.code->literals[ins.b], UrlMethod::kNone, false, false);
            break;
          case Op::kGetUrl2: {
            String* target = ToString(Pop(a));
            String* url = ToString(Pop(a));
            // The low two bits pick the method, and 3 is treated as 2. Bits 0x40 and 0x80 are
            // passed on as flags.
            const auto method = static_cast<UrlMethod>(std::min(ins.flags & 3, 2));
            if (host_) host_->GetUrl(*this, a.target, url->view(), target->view(), method, ins.flags & 0x40, ins.flags & 0x80);
            break;
          }
          case Op::kFsCommand2: {
            const double n = ToNumber(Pop(a));
            const std::uint32_t available = sp_ - a.stackBase;
            // Only the argument values are dropped; nothing else happens.
            sp_ -= n > 0 ? static_cast<std::uint32_t>(std::min<double>(n, available)) : 0;
            break;
          }
          case Op::kTrace: {
            const Value v = Pop(a);
            Trace(v.IsUndefined() ? "undefined" : ToString(v)->text());
            break;
          }
          case Op::kRandomNumber: {
            const double max = ToInt32(Pop(a));
            // A maximum of zero or below gives 0. Otherwise the result is an integer from 0 to max
            // - 1.
            Push(Value::Number(max > 0 ? std::floor(Random() * max) : 0));
            break;
          }
          case Op::kGetTime: Push(Value::Number(std::floor(elapsed_))); break;
        }
      }
    } catch (const ScriptThrow&) {
      // After a caught throw, thrown_ is cleared and the stack pointer is kept at or above this
      // activation's base before the loop resumes.
      const Value thrown = thrown_;
      if (!HandleThrow(a, thrown)) throw;
      thrown_ = Value();
      sp_ = std::max(sp_, a.stackBase);
    }
  }
}

// ---- timeline helpers ----

StageObject* Vm::TargetClip(Activation& a) {
  // Null when the target is not a stage object, for example after SetTarget named an unknown clip.
  Object* t = a.target;
  return t && t->Class() == ObjectClass::kStage ? static_cast<StageObject*>(t) : nullptr;
}

StageObject* Vm::ClipAt(Activation& a, const Value& target) {
  Object* o = target.AsObject();
  if (!o) {
    const std::string_view path = ToString(target)->view();
    // An empty path means the current target. Other paths resolve from it.
    o = path.empty() ? a.target : ResolveTarget(a.target, path);
  }
  return o && o->Class() == ObjectClass::kStage ? static_cast<StageObject*>(o) : nullptr;
}

StageObject* Vm::FrameOwner(Activation& a, std::string_view& frameName) {
  // "target:frame" or "/target:frame" names another clip's frame.
  const std::size_t colon = frameName.rfind(':');
  if (colon == std::string_view::npos) return TargetClip(a);
  Object* o = ResolveTarget(a.target, frameName.substr(0, colon));
  frameName = frameName.substr(colon + 1);
  return o && o->Class() == ObjectClass::kStage ? static_cast<StageObject*>(o) : nullptr;
}

void Vm::GotoFrameValue(Activation& a, const Value& frame, AfterGoto after, int bias) {
  StageObject* clip = TargetClip(a);
  // A numeric string counts frames from 1, while any other string is a label whose frame gets the
  // bias added.
  if (frame.IsString()) {
    std::string_view frameName = frame.string()->view();
    clip = FrameOwner(a, frameName);
    if (!clip) return;
    const double n = StringToNumber(frameName, 7);
    if (std::isnan(n)) {
      const int labelled = clip->FindLabel(frameName);
      if (labelled >= 0) clip->GotoFrame(*this, labelled + bias, after);
      return;
    }
    clip->GotoFrame(*this, static_cast<int>(std::floor(n)) - 1 + bias, after);
    return;
  }
  if (!clip) return;
  const double n = ToNumber(frame);
  if (!std::isfinite(n)) return;
  // A frame of 3 with bias 0 goes to index 2. Indices below -1 or above 2^24 are ignored.
  const double index = std::floor(n) - 1 + bias;
  if (index < -1 || index > (1 << 24)) return;
  clip->GotoFrame(*this, static_cast<int>(index), after);
}

void Vm::SetTargetObject(Activation& a, Object* target) {
  a.target = target;
  // A null target only sets a.target and leaves the scope chain alone.
  if (!target || target == a.scopeTarget) return;
  // The timeline's link of the scope chain follows the target.
  std::vector<Object*> inner;
  Scope* s = a.scope;
  // Links inside the timeline's link, such as with-objects, are copied in order in front of the
  // new target, and the links outside it are shared. W → T → G becomes W → N → G when the target
  // changes from T to N.
  for (; s && s->object != a.scopeTarget; s = s->next) inner.push_back(s->object);
  if (!s) return;  // the chain does not hold the timeline
  Scope* rebuilt = heap_.Make<Scope>(target, s->next);
  for (auto it = inner.rbegin(); it != inner.rend(); ++it) rebuilt = heap_.Make<Scope>(*it, rebuilt);
  a.scope = rebuilt;
  a.scopeTarget = target;
}

void Vm::SetTargetPath(Activation& a, std::string_view path) {
  if (path.empty()) {
    SetTargetObject(a, a.originalTarget);
    return;
  }
  // Paths resolve from the activation's original target, not from the current one.
  Object* target = ResolveTarget(a.originalTarget, path);
  // An unknown target makes the timeline actions do nothing until reset.
  SetTargetObject(a, target);
}

void Vm::CallFrame(Activation& a, const Value& frame) {
  std::string_view frameName = ToString(frame)->view();
  StageObject* clip = FrameOwner(a, frameName);
  if (!clip) return;
  const double n = StringToNumber(frameName, 7);
  // A numeric frame counts from 1. Any other text is looked up as a label, and a missing one does
  // nothing.
  const int index = std::isnan(n) ? clip->FindLabel(frameName) : static_cast<int>(std::floor(n)) - 1;
  if (index < 0) return;
  // Each frame script runs as its own activation under its own depth guard. The clip serves as
  // this, target and locals, and the scope holds only the clip.
  for (const auto& script : clip->FrameScripts(index)) {
    DepthGuard guard(*this);
    Activation act;
    act.code = script.get();
    act.cache = CacheFor(script);
    act.target = act.originalTarget = act.locals = act.scopeTarget = clip;
    act.thisValue = Value::Obj(clip);
    act.scope = heap_.Make<Scope>(clip, nullptr);
    Enter(act, 4);
    try {
      Execute(act);
    } catch (...) {
      Leave(act);
      throw;
    }
    Leave(act);
  }
}

}  // namespace engine::avm1
