// The interpreter's life: set-up, the host's entry points with their
// error containment, budgets, collections, timers and diagnostics.

#include "engine/avm1/vm.h"

#include <algorithm>
#include <cmath>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// Caps how many distinct warnings are kept between TakeWarnings calls.
constexpr std::size_t kMaxWarnings = 200;
// 4 MiB of trace output, counted as Trace prices each line.
constexpr std::size_t kMaxTraceBytes = 4u << 20;

}  // namespace

Vm::Vm(const VmOptions& options)
    : version_(options.version),
      caseInsensitive_(options.version < 7),
      host_(options.host),
      heap_(options.version < 7, options.budgets.heapCells, options.budgets.stringBytes),
      budgets_(options.budgets),
      startTime_(options.startTime),
      timezoneOffset_(options.timezoneOffsetMinutes),
      random_(options.randomSeed ? options.randomSeed : 1) {
  movieBudget_ = budgets_.actionsPerMovie;
  // Each frame's allowance is the smaller of the per-frame and remaining movie budgets, plus one.
  // BudgetSpent compares against the per-frame budget to tell which limit ran out.
  frameAllowance_ = budget_ = std::min(budgets_.actionsPerFrame, movieBudget_) + 1;
  pixelAccount_ = std::make_shared<PixelAccount>();
  // Names go in before built-ins, which look up and define properties by these atoms.
  InstallNames();
  InstallBuiltins();
}

Vm::~Vm() = default;

void Vm::InstallNames() {
  // Pinning both the atom and its key keeps collections from freeing the shared names that names_
  // points at.
  auto atom = [this](std::string_view text) {
    String* s = Atom(text);
    Heap::Pin(s);
    Heap::Pin(Key(s));
    return s;
  };
  names_.empty = atom("");
  names_.length = atom("length");
  names_.prototype = atom("prototype");
  names_.proto = atom("__proto__");
  names_.constructor = atom("constructor");
  names_.constructor2 = atom("__constructor__");
  names_.thisName = atom("this");
  names_.global = atom("_global");
  names_.root = atom("_root");
  names_.parent = atom("_parent");
  names_.superName = atom("super");
  names_.arguments = atom("arguments");
  names_.callee = atom("callee");
  names_.caller = atom("caller");
  names_.toString = atom("toString");
  names_.valueOf = atom("valueOf");
  names_.undefined = atom("undefined");
  names_.null = atom("null");
  names_.trueName = atom("true");
  names_.falseName = atom("false");
  names_.nan = atom("NaN");
  names_.message = atom("message");
  names_.name = atom("name");
  for (int i = 0; i < kStagePropertyCount; ++i) {
    names_.stage[i] = atom(StagePropertyName(static_cast<StageProperty>(i)));
    // Each stage property's key carries its own tag, consecutive from kTagStageFirst in
    // StageProperty order.
    Key(names_.stage[i])->SetTag(static_cast<std::uint8_t>(kTagStageFirst + i));
  }
  Key(names_.thisName)->SetTag(kTagThis);
  Key(names_.global)->SetTag(kTagGlobal);
  Key(names_.root)->SetTag(kTagRoot);
  Key(names_.superName)->SetTag(kTagSuper);
  Key(names_.parent)->SetTag(kTagParent);
  Key(atom("_level0"))->SetTag(kTagLevel);
}

void Vm::InstallBuiltins() {
  // The object prototype comes first because the function prototype and the global object inherit
  // from it. Every installer below needs protos_ and global_ in place.
  protos_.object = heap_.Make<Object>(nullptr);
  protos_.function = heap_.Make<Object>(protos_.object);
  global_ = heap_.Make<Object>(protos_.object);
  InstallObjectBuiltins(*this, protos_);
  InstallArrayBuiltins(*this, protos_);
  InstallStringBuiltins(*this, protos_);
  InstallNumberBuiltins(*this, protos_);
  InstallMathBuiltins(*this);
  InstallDateBuiltins(*this, protos_);
  InstallErrorBuiltins(*this, protos_);
  InstallGlobalFunctions(*this);
  InstallGeomBuiltins(*this);
  InstallFilterBuiltins(*this);
  InstallSystemBuiltins(*this);
  InstallBitmapBuiltins(*this);
  InstallMovieClipBuiltins(*this);
}

// ---- helpers for built-ins ----

ArrayObject* Vm::NewArray(const std::vector<Value>& values) {
  ArrayObject* array = NewArray();
  for (const Value& v : values) array->Push(v);
  return array;
}

FunctionObject* Vm::NewNative(NativeCall call, NativeConstruct construct) {
  return heap_.Make<FunctionObject>(protos_.function, call, construct);
}

// Redefining an existing name replaces its value and flags and drops any getter or setter it had.
void Vm::Define(Object* object, std::string_view name, const Value& value, std::uint8_t flags) {
  String* atom = Atom(name);
  String* key = Key(atom);
  if (Property* p = object->Properties().Find(key)) {
    p->value = value;
    p->getter = p->setter = nullptr;
    p->flags = flags;
    return;
  }
  object->Properties().Add(key, atom, value, flags);
}

FunctionObject* Vm::DefineNative(Object* object, std::string_view name, NativeCall call, std::uint8_t flags) {
  FunctionObject* fn = NewNative(call);
  Define(object, name, Value::Obj(fn), flags);
  return fn;
}

void Vm::DefineAccessor(Object* object, std::string_view name, NativeCall getter, NativeCall setter,
                        std::uint8_t flags) {
  // A plain property is made first so the accessor lands on a slot that Find is sure to return. A
  // null setter leaves the property with no setter.
  Define(object, name, Value(), flags);
  Property* p = object->Properties().Find(Key(Atom(name)));
  p->getter = NewNative(getter);
  p->setter = setter ? NewNative(setter) : nullptr;
  // Records that some property now has accessors.
  accessorsUsed_ = true;
}

FunctionObject* Vm::DefineClass(Object* where, std::string_view name, NativeCall call, NativeConstruct construct,
                                Object* prototype) {
  FunctionObject* fn = NewNative(call, construct);
  // The prototype link is hidden from enumeration and can't be deleted. The prototype's
  // constructor points back at fn.
  Define(fn, "prototype", Value::Obj(prototype), kDontEnum | kDontDelete);
  Define(prototype, "constructor", Value::Obj(fn));
  Define(where, name, Value::Obj(fn));
  return fn;
}

void Vm::ThrowError(std::string_view message) {
  // Uses whatever the script-visible global Error holds at the time, building it with the message
  // as its one argument.
  const Value ctor = GetMember(Value::Obj(global_), "Error");
  const Value text = Value::Str(NewString(std::string(message)));
  Throw(Construct(ctor, Args(&text, 1)));
}

double Vm::Random() {
  // xorshift64*: the same sequence on every run for one seed.
  random_ ^= random_ >> 12;
  random_ ^= random_ << 25;
  random_ ^= random_ >> 27;
  const std::uint64_t r = random_ * 0x2545F4914F6CDD1Dull;
  // r >> 11 keeps the top 53 bits, and dividing by 2^53 maps them into [0, 1) without ever
  // reaching 1.
  return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

void Vm::Warn(std::string message) {
  // Once the cap is hit, every further call is only counted, repeats of kept messages included.
  // With 205 distinct warnings, 200 are kept and 5 counted.
  if (warnings_.size() >= kMaxWarnings) {
    ++warningsDropped_;
    return;
  }
  // A message already kept is not stored twice.
  if (std::find(warnings_.begin(), warnings_.end(), message) == warnings_.end()) warnings_.push_back(std::move(message));
}

void Vm::Trace(std::string text) {
  // Each line also costs its own bookkeeping, so that empty lines count.
  const std::size_t cost = text.size() + sizeof(std::string);
  // A line that doesn't fit is dropped on its own. A shorter later line may still fit.
  if (traceBytes_ + cost > kMaxTraceBytes) return;
  traceBytes_ += cost;
  traces_.push_back(std::move(text));
}

std::vector<std::string> Vm::TakeWarnings() {
  std::vector<std::string> out = std::move(warnings_);
  warnings_.clear();
  if (warningsDropped_) {
    // The dropped count becomes one closing line, and the counter resets for the next batch.
    out.push_back(std::to_string(warningsDropped_) + " more script warnings were left out");
    warningsDropped_ = 0;
  }
  return out;
}

std::vector<std::string> Vm::TakeTraces() {
  std::vector<std::string> out = std::move(traces_);
  traces_.clear();
  // Emptying the traces frees the whole trace allowance again.
  traceBytes_ = 0;
  return out;
}

// ---- budgets and collection ----

void Vm::BeginFrame() {
  // With an allowance of 1001 and budget_ left at 401, used is 600, and a movie budget of 5000
  // drops to 4400. The min keeps the unsigned budget from wrapping below zero.
  const std::uint64_t used = frameAllowance_ - budget_;
  movieBudget_ -= std::min(movieBudget_, used);
  frameAllowance_ = std::min(budgets_.actionsPerFrame, movieBudget_) + 1;
  budget_ = frameAllowance_;
  // Collection only runs between scripts, when no activation's values sit in native locals that
  // MarkRoots can't see.
  if (current_ == nullptr && heap_.WantsCollection()) CollectGarbage();
}

std::uint64_t Vm::InstructionsRun() const {
  // Movie-wide use so far plus what this frame has used.
  return budgets_.actionsPerMovie - movieBudget_ + (frameAllowance_ - budget_);
}

void Vm::BudgetSpent() {
  budget_ = 1;  // every further instruction of this frame lands here too
  // An allowance no larger than the per-frame budget means the movie budget set it, so the movie
  // is spent. With a per-frame budget of 1000 and 300 left for the movie, the allowance is 301 and
  // every script stops.
  if (frameAllowance_ <= budgets_.actionsPerFrame) {
    disabled_ = true;
    throw ScriptAbort("the scripts ran " + std::to_string(budgets_.actionsPerMovie) +
                      " instructions; the movie's scripts are stopped");
  }
  throw ScriptAbort("a frame's scripts ran more than " + std::to_string(budgets_.actionsPerFrame) +
                    " instructions; the rest of the frame's scripts were skipped");
}

CodeCache* Vm::CacheFor(const std::shared_ptr<const ActionCode>& code) {
  // Keyed by the code's address. The cache's shared_ptr keeps that code alive, so the key can't be
  // reused while the entry exists.
  auto& slot = caches_[code.get()];
  if (!slot) {
    slot = std::make_unique<CodeCache>();
    slot->code = code;
    // Literal strings and pool entries start empty and are filled as they are first needed, with
    // poolsReady recording which pools are done.
    slot->literals.assign(code->literals.size(), nullptr);
    slot->pools.resize(code->pools.size());
    slot->poolsReady.assign(code->pools.size(), false);
  }
  return slot.get();
}

// Everything the interpreter holds outside the heap: prototypes, cached strings, the live part of
// the operand stack and registers, every activation on the chain, the pending thrown value, host
// roots, registered tracers, classes, watches and timers.
void Vm::MarkRoots(Tracer& tracer) {
  tracer.Mark(global_);
  for (Object* proto : {protos_.object, protos_.function, protos_.array, protos_.string, protos_.number,
                        protos_.boolean, protos_.date, protos_.error})
    tracer.Mark(proto);
  for (const auto& [code, cache] : caches_) {
    for (String* s : cache->literals) tracer.Mark(s);
    for (const auto& pool : cache->pools)
      for (String* s : pool) tracer.Mark(s);
  }
  for (std::uint32_t i = 0; i < sp_; ++i) tracer.Mark(stack_[i]);
  for (std::uint32_t i = 0; i < registerTop_; ++i) tracer.Mark(registerFile_[i]);
  for (Activation* a = current_; a; a = a->parent) {
    tracer.Mark(a->scope);
    tracer.Mark(a->target);
    tracer.Mark(a->originalTarget);
    tracer.Mark(a->scopeTarget);
    tracer.Mark(a->locals);
    tracer.Mark(a->thisValue);
    tracer.Mark(a->callee);
    tracer.Mark(a->home);
    tracer.Mark(a->superObject);
    tracer.Mark(a->returnValue);
    for (const Region& r : a->regions) {
      tracer.Mark(r.savedScope);
      tracer.Mark(r.pendingValue);
    }
  }
  tracer.Mark(thrown_);
  for (const Value& v : hostRoots_) tracer.Mark(v);
  for (const auto& mark : rootTracers_) mark(tracer);
  for (const auto& [symbol, constructor] : classes_) tracer.Mark(constructor);
  for (const auto& [name, proto] : builtinPrototypes_) tracer.Mark(proto);
  for (const auto& [object, entries] : watches_) {
    tracer.Mark(object);
    for (const auto& [key, entry] : entries) {
      tracer.Mark(key);
      tracer.Mark(entry.callback);
      tracer.Mark(entry.data);
    }
  }
  for (const auto& [id, timer] : timers_) {
    tracer.Mark(timer.fn);
    tracer.Mark(timer.thisValue);
    tracer.Mark(timer.method);
    for (const Value& v : timer.args) tracer.Mark(v);
  }
}

void Vm::CollectGarbage() {
  heap_.Collect([this](Tracer& tracer) { MarkRoots(tracer); });
}

// ---- running scripts for the host ----

template <class Body>
bool Vm::Contained(Body&& body) {
  // Once BudgetSpent has disabled the movie, nothing runs again and callers see false.
  if (disabled_) return false;
  const bool outermost = current_ == nullptr;
  // reentry_ counts nested entries, and Restore undoes the count on every exit path, exceptions
  // included.
  if (!outermost) ++reentry_;
  struct Restore {
    Vm& vm;
    bool nested;
    ~Restore() {
      if (nested) --vm.reentry_;
    }
  } restore{*this, !outermost};
  try {
    body();
    return true;
  } catch (const ScriptThrow&) {
    const Value thrown = thrown_;
    // Cleared before converting, since ToStdString can run script code that throws again.
    thrown_ = Value();
    std::string text = "a value";
    try {
      text = ToStdString(thrown);
    } catch (const ScriptThrow&) {
      thrown_ = Value();
    } catch (const ScriptAbort&) {
      // A budget running out while converting ends the outer script too. At the outermost level
      // the text stays "a value".
      if (!outermost) throw;
    }
    Warn("a script threw " + text + " and nothing caught it");
    return false;
  } catch (const ScriptAbort& e) {
    // Only the outermost entry reports a ScriptAbort. Nested entries pass it up so the whole
    // script unwinds.
    if (!outermost) throw;  // a spent budget ends the outer script too
    Warn(e.what());
    return false;
  }
}

bool Vm::RunScript(const std::shared_ptr<const ActionCode>& code, Object* target) {
  if (!code) return false;
  return Contained([&] {
    DepthGuard guard(*this);
    Activation act;
    act.code = code.get();
    act.cache = CacheFor(code);
    act.target = act.originalTarget = act.scopeTarget = target;
    // A script with no target runs with the global object as its locals, no this and no scope
    // chain.
    act.locals = target ? target : global_;
    act.thisValue = target ? Value::Obj(target) : Value();
    act.scope = target ? heap_.Make<Scope>(target, nullptr) : nullptr;
    Enter(act, 4);
    try {
      Execute(act);
    } catch (...) {
      Leave(act);
      throw;
    }
    Leave(act);
  });
}

Value Vm::CallForHost(const Value& fn, const Value& thisValue, const std::vector<Value>& args) {
  // Anything not callable gives undefined without running or warning.
  if (!IsCallable(fn)) return Value();
  Value result;
  // The callee and its arguments sit on the operand stack while it runs,
  // where collections see them.
  const std::uint32_t base = sp_;
  Contained([&] {
    Push(fn);
    Push(thisValue);
    // Arguments are pushed last to first, as ArgsOnStack expects to read them.
    for (auto it = args.rbegin(); it != args.rend(); ++it) Push(*it);
    const Args view = ArgsOnStack(static_cast<std::uint32_t>(args.size()));
    result = CallFunction(static_cast<FunctionObject*>(fn.object()), thisValue, view, nullptr, current_);
  });
  // The stack goes back to where it was whether the call returned or threw.
  sp_ = base;
  return result;
}

Value Vm::CallMethodForHost(Object* object, std::string_view name, const std::vector<Value>& args) {
  if (!object || disabled_) return Value();
  Value method;
  // A lookup that throws or aborts gives undefined, and the method is not called.
  if (!Contained([&] { method = GetMember(Value::Obj(object), name); })) return Value();
  return CallForHost(method, Value::Obj(object), args);
}

void Vm::RegisterClass(const std::string& symbol, Object* constructor) {
  // A null constructor removes the registration instead of storing null.
  if (constructor) classes_[symbol] = constructor;
  else classes_.erase(symbol);
}

Object* Vm::RegisteredClass(const std::string& symbol) const {
  auto it = classes_.find(symbol);
  return it == classes_.end() ? nullptr : it->second;
}

void Vm::Watch(Object* object, String* name, const Value& callback, const Value& data) {
  watches_[object][Key(Atom(name))] = WatchEntry{callback, data};
}

bool Vm::Unwatch(Object* object, String* name) {
  auto it = watches_.find(object);
  // False when the object has no watch under that name. An object whose last watch goes is dropped
  // from watches_.
  if (it == watches_.end() || !it->second.erase(Key(Atom(name)))) return false;
  if (it->second.empty()) watches_.erase(it);
  return true;
}

// ---- timers ----

int Vm::AddTimer(const Value& fn, const Value& thisValue, String* method, std::vector<Value> args, double interval,
                 bool repeat) {
  // When full, the request is refused with id 0 and a warning.
  if (timers_.size() >= kMaxTimers) {
    Warn("more than " + std::to_string(kMaxTimers) + " timers; new ones are ignored");
    return 0;
  }
  Timer timer;
  timer.fn = fn;
  timer.thisValue = thisValue;
  timer.method = method;
  timer.args = std::move(args);
  // The player fires intervals at most about every 10 ms.
  timer.interval = std::isfinite(interval) ? std::max(interval, 10.0) : 10.0;
  timer.due = elapsed_ + timer.interval;
  timer.repeat = repeat;
  const int id = nextTimer_++;
  timers_.emplace(id, std::move(timer));
  return id;
}

void Vm::RemoveTimer(int id) { timers_.erase(id); }

void Vm::AdvanceTime(double milliseconds) {
  // Zero, negative and NaN steps do nothing, so time never runs backwards.
  if (!(milliseconds > 0)) return;
  const double until = elapsed_ + milliseconds;
  std::map<int, int> fired;
  // Due timers fire in the order of their due time (ties by id), each
  // interval at most kMaxTimerFiringsPerAdvance times.
  for (;;) {
    int next = 0;
    double due = 0;
    for (const auto& [id, timer] : timers_) {
      // A timer due after the step, or one that has fired its limit in this call, is passed over.
      // next stays 0 when nothing qualifies.
      if (timer.due > until || fired[id] >= kMaxTimerFiringsPerAdvance) continue;
      if (next == 0 || timer.due < due) next = id, due = timer.due;
    }
    if (next == 0 || disabled_) break;
    // Time moves to the due moment, and never backwards when a timer was already overdue.
    elapsed_ = std::max(elapsed_, due);
    Timer& timer = timers_[next];
    ++fired[next];
    const Value self = timer.thisValue;
    const Value fn = timer.fn;
    String* method = timer.method;
    // Everything is copied before the erase below, which would leave the timer's fields dangling.
    const std::vector<Value> args = timer.args;
    // A repeating timer is rescheduled before its callback runs. With interval 10, due 10 and a 35
    // ms step from 0, it fires at 10, 20 and 30, and stops because 40 is past 35.
    if (timer.repeat) timer.due += timer.interval;
    else timers_.erase(next);
    // The timer may be gone: what it held stays reachable while it runs.
    const std::size_t rooted = hostRoots_.size();
    hostRoots_.push_back(self);
    hostRoots_.push_back(fn);
    hostRoots_.push_back(Value::Str(method));
    hostRoots_.insert(hostRoots_.end(), args.begin(), args.end());
    // A method timer looks up its method on the object each time it fires. Otherwise the function
    // is called with undefined as this.
    if (method) CallMethodForHost(self.AsObject(), method->view(), args);
    else CallForHost(fn, Value(), args);
    // Only the roots pushed for this firing are removed.
    hostRoots_.resize(rooted);
  }
  // The clock ends at the end of the step even when the last timer fired earlier.
  elapsed_ = until;
}

}  // namespace engine::avm1
