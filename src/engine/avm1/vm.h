#pragma once

// The ActionScript 1/2 interpreter of one movie: its heap, global object
// and built-ins, the stack machine that runs decoded actions, and the
// budgets that keep a hostile script from hanging or exhausting the
// conversion. The display list is reached through StageObject and
// DisplayHost (stage_object.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/avm1/budgets.h"
#include "engine/parse/action_code.h"
#include "engine/avm1/function.h"
#include "engine/avm1/heap.h"
#include "engine/avm1/object.h"
#include "engine/avm1/stage_object.h"
#include "engine/avm1/value.h"

namespace engine::avm1 {

struct PixelAccount;  // bitmap_data.h

// A value thrown by a script (Throw), travelling through C++ frames; the
// value itself is kept by the Vm where the collector sees it.
class ScriptThrow {};

// The atoms a decoded block needs, made once per block and kept alive.
struct CodeCache {
  std::shared_ptr<const ActionCode> code;
  std::vector<String*> literals;                  // null until first used
  std::vector<std::vector<String*>> pools;         // filled when the pool's ConstantPool runs
  std::vector<bool> poolsReady;
};

// Value slots reserved at full size but only backed by memory as far as
// they are used (a value is an implicit-lifetime type: the slots need no
// constructing). Never moves, so views of it stay valid.
class ValueStore {
 public:
  explicit ValueStore(std::size_t capacity)
      : data_(static_cast<Value*>(::operator new(capacity * sizeof(Value)))) {}
  ~ValueStore() { ::operator delete(data_); }
  ValueStore(const ValueStore&) = delete;
  ValueStore& operator=(const ValueStore&) = delete;
  Value& operator[](std::size_t i) { return data_[i]; }
  const Value& operator[](std::size_t i) const { return data_[i]; }
  Value* get() { return data_; }

 private:
  Value* data_;
};

struct VmOptions {
  int version = 8;                 // the movie's SWF version
  DisplayHost* host = nullptr;     // null: no display list (tests)
  double startTime = 0;            // the conversion's start, ms since 1970 UTC (Date)
  int timezoneOffsetMinutes = 0;   // local time minus UTC
  std::uint64_t randomSeed = 0x5EED5EED5EEDull;
  Budgets budgets;
};

// The well-known property names, made once.
struct Names {
  String* empty;
  String* length;
  String* prototype;
  String* proto;           // __proto__
  String* constructor;
  String* constructor2;    // __constructor__
  String* thisName;
  String* global;          // _global
  String* root;            // _root
  String* parent;          // _parent
  String* superName;
  String* arguments;
  String* callee;
  String* caller;
  String* toString;
  String* valueOf;
  String* undefined;
  String* null;
  String* trueName;
  String* falseName;
  String* nan;
  String* message;
  String* name;
  String* stage[kStagePropertyCount];
};

// Atom tags the interpreter looks at (String tags, set on keys).
enum AtomTag : std::uint8_t {
  kTagNone = 0,
  kTagStageFirst = 1,  // 1..22: display properties by index + 1
  kTagThis = 40,
  kTagGlobal,
  kTagRoot,
  kTagSuper,
  kTagLevel,           // _level followed by digits
  kTagParent,
};

class Vm {
 public:
  explicit Vm(const VmOptions& options);
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  // ---- the host's entry points ----

  // Starts a new frame's instruction budget and collects garbage when due.
  void BeginFrame();
  // Runs a script (a frame's DoAction, a DoInitAction, a clip event body)
  // with `target` as its timeline and `this`. Errors end the script with a
  // warning; returns false when it did not run to its end.
  bool RunScript(const std::shared_ptr<const ActionCode>& code, Object* target);
  // Calls a function or method for the host (event handlers, timers);
  // errors are contained as in RunScript. Undefined when `fn` is no function.
  Value CallForHost(const Value& fn, const Value& thisValue, const std::vector<Value>& args);
  // Calls method `name` of `object` when it has one (onEnterFrame, onLoad...).
  Value CallMethodForHost(Object* object, std::string_view name, const std::vector<Value>& args);
  // Moves the script clock on (getTimer, Date) and fires due timers.
  void AdvanceTime(double milliseconds);
  // Cells the host keeps outside the heap's view (queued work): `mark`
  // marks them at every collection.
  void AddRootTracer(std::function<void(Tracer&)> mark) { rootTracers_.push_back(std::move(mark)); }
  // A collection at a point where the host holds no unpinned cells.
  void CollectGarbage();
  // Once the movie's instruction budget is spent, scripts no longer run.
  bool Disabled() const { return disabled_; }
  // Instructions run since the interpreter was made.
  std::uint64_t InstructionsRun() const;

  std::vector<std::string> TakeWarnings();
  std::vector<std::string> TakeTraces();  // trace() output, in order

  // ---- services for built-ins and the display side ----

  int Version() const { return version_; }
  Heap& heap() { return heap_; }
  const Names& names() const { return names_; }
  DisplayHost* Host() const { return host_; }
  Object* Global() const { return global_; }
  double ElapsedMilliseconds() const { return elapsed_; }
  double Now() const { return startTime_ + elapsed_; }
  int TimezoneOffsetMinutes() const { return timezoneOffset_; }
  double Random();  // [0, 1), from the fixed seed

  struct Prototypes {
    Object* object = nullptr;
    Object* function = nullptr;
    Object* array = nullptr;
    Object* string = nullptr;
    Object* number = nullptr;
    Object* boolean = nullptr;
    Object* date = nullptr;
    Object* error = nullptr;
  };
  const Prototypes& protos() const { return protos_; }

  // A new string; long ones count against the instruction budget (one
  // instruction per kBytesPerCharge bytes), so that building strings is
  // bounded in time like any other work.
  String* NewString(std::string text) {
    Charge(text.size() / kBytesPerCharge);
    return heap_.MakeString(std::move(text));
  }
  String* Concatenate(const String* a, const String* b) {
    Charge((a->size() + b->size()) / kBytesPerCharge);
    return heap_.Concatenate(a, b);
  }
  // Work that touches many elements at once (array methods, enumeration):
  // one instruction per kElementsPerCharge elements.
  void ChargeElements(std::uint64_t elements) { Charge(elements / kElementsPerCharge); }
  static constexpr std::uint64_t kBytesPerCharge = 64;
  static constexpr std::uint64_t kElementsPerCharge = 16;
  String* Atom(std::string_view text) { return heap_.Intern(text); }
  String* Atom(String* s) { return heap_.Intern(s); }
  String* Key(String* atom) const { return heap_.Key(atom); }

  Object* NewObject() { return heap_.Make<Object>(protos_.object); }
  ArrayObject* NewArray() { return heap_.Make<ArrayObject>(protos_.array); }
  ArrayObject* NewArray(const std::vector<Value>& values);
  FunctionObject* NewNative(NativeCall call, NativeConstruct construct = nullptr);
  // Defines a property on a built-in object (hidden from enumeration by default).
  void Define(Object* object, std::string_view name, const Value& value, std::uint8_t flags = kDontEnum);
  FunctionObject* DefineNative(Object* object, std::string_view name, NativeCall call,
                               std::uint8_t flags = kDontEnum);
  // A virtual property computed by built-ins (setter may be null: read-only).
  void DefineAccessor(Object* object, std::string_view name, NativeCall getter, NativeCall setter,
                      std::uint8_t flags = kDontEnum);
  // A constructor with its prototype object; defined on `where` by name.
  FunctionObject* DefineClass(Object* where, std::string_view name, NativeCall call, NativeConstruct construct,
                              Object* prototype);

  // Conversions, with the rules of the movie's version.
  double ToNumber(const Value& v);
  String* ToString(const Value& v);
  std::string ToStdString(const Value& v) { return ToString(v)->text(); }
  bool ToBoolean(const Value& v);
  std::int32_t ToInt32(const Value& v);
  enum class Hint { kDefault, kNumber, kString };
  Value ToPrimitive(const Value& v, Hint hint);
  Object* ToObject(const Value& v);  // null for undefined and null
  String* TypeOf(const Value& v);
  bool StrictEquals(const Value& a, const Value& b);
  bool LooseEquals(const Value& a, const Value& b);

  // Members, as GetMember/SetMember see them (`name` is an atom).
  Value GetMember(const Value& object, String* name);
  void SetMember(const Value& object, String* name, const Value& value);
  Value GetMember(const Value& object, std::string_view name) { return GetMember(object, Atom(name)); }
  void SetMember(const Value& object, std::string_view name, const Value& value) {
    SetMember(object, Atom(name), value);
  }
  bool HasProperty(Object* object, String* name);  // own or inherited
  bool DeleteMember(Object* object, String* name);
  // Enumerable names of `object` and its prototypes: own first, each once.
  std::vector<String*> EnumerableNames(Object* object);
  // Sets the prototype link unless that would make a cycle.
  void SetProto(Object* object, Object* proto);
  bool InstanceOf(const Value& v, Object* constructor);

  // Calls a function from a built-in. Script exceptions pass through as
  // ScriptThrow; `this` of a script function is `thisValue`.
  Value Call(const Value& fn, const Value& thisValue, const Args& args);
  Value Call(const Value& fn, const Value& thisValue, const std::vector<Value>& args) {
    return Call(fn, thisValue, Args(args));
  }
  // `new fn(args)`.
  Value Construct(const Value& fn, const Args& args);
  // Object.watch: `callback(name, old, new, data)` decides what an
  // assignment to `name` of `object` stores. Unwatch removes it.
  void Watch(Object* object, String* name, const Value& callback, const Value& data);
  bool Unwatch(Object* object, String* name);
  // addProperty was used: assignments look for setters on prototypes.
  void NoteAccessors() { accessorsUsed_ = true; }
  bool IsCallable(const Value& v) const {
    return v.IsObject() && v.object()->Class() == ObjectClass::kFunction;
  }
  [[noreturn]] void Throw(const Value& v);
  // Throws an Error object with this message.
  [[noreturn]] void ThrowError(std::string_view message);
  void Warn(std::string message);
  void Trace(std::string text);

  // Timers (setInterval, setTimeout): a positive id.
  int AddTimer(const Value& fn, const Value& thisValue, String* method, std::vector<Value> args, double interval,
               bool repeat);
  void RemoveTimer(int id);

  // The pixels of the movie's BitmapData objects alive at once.
  const std::shared_ptr<PixelAccount>& PixelAccountOf() const { return pixelAccount_; }

  // Prototypes of built-in classes by name, for the display side and the
  // built-ins that recognise their own objects ("BlurFilter", ...).
  void RegisterPrototype(const std::string& name, Object* proto) { builtinPrototypes_[name] = proto; }
  Object* BuiltinPrototype(const std::string& name) const {
    auto it = builtinPrototypes_.find(name);
    return it == builtinPrototypes_.end() ? nullptr : it->second;
  }

  // Object.registerClass: the class attached movie clips of a library
  // symbol get (null: none).
  void RegisterClass(const std::string& symbol, Object* constructor);
  Object* RegisteredClass(const std::string& symbol) const;

  // The display object a target path names from `base` ("_root.a",
  // "/a/b", "../c", "this"), or null.
  Object* ResolveTarget(Object* base, std::string_view path);

 private:
  // A with or try region open in an activation.
  struct Region {
    enum class Kind : std::uint8_t { kWith, kTry } kind;
    enum class Phase : std::uint8_t { kTry, kCatch, kFinally } phase = Phase::kTry;
    enum class Pending : std::uint8_t { kNone, kJump, kThrow, kReturn } pending = Pending::kNone;
    std::uint32_t begin = 0, end = 0;  // with: [begin, end)
    const TryInfo* info = nullptr;
    Scope* savedScope = nullptr;       // with: the scope to restore
    std::uint32_t pendingTarget = 0;
    Value pendingValue;
  };

  struct Activation {
    const ActionCode* code = nullptr;
    CodeCache* cache = nullptr;
    std::uint32_t pc = 0;
    Scope* scope = nullptr;            // innermost first; the timeline's scope last
    Object* target = nullptr;          // the timeline of timeline actions
    Object* originalTarget = nullptr;  // SetTarget("") returns here
    Object* scopeTarget = nullptr;     // the timeline's link in `scope`
    Object* locals = nullptr;          // where `var` and named functions go
    Value thisValue;
    FunctionObject* callee = nullptr;
    Object* home = nullptr;            // the prototype the running method was found on
    Object* superObject = nullptr;
    const std::vector<String*>* pool = nullptr;
    Value* registers = nullptr;
    std::uint32_t registerCount = 0;
    std::uint32_t stackBase = 0;
    std::vector<Region> regions;
    Value returnValue;
    Activation* parent = nullptr;
  };

  class DepthGuard;
  void Push(const Value& v);
  Value Pop(Activation& a);  // undefined below the activation's part of the stack
  Value Peek(Activation& a);
  void PushBool(bool b);     // a number 1/0 in SWF 4
  Args ArgsOnStack(std::uint32_t count) const;  // the top `count` values, first argument on top
  [[noreturn]] void BudgetSpent();
  void Charge(std::uint64_t instructions) {
    if (instructions >= budget_) BudgetSpent();
    budget_ -= instructions;
  }

  void InstallBuiltins();
  void InstallNames();
  void MarkRoots(Tracer& tracer);
  CodeCache* CacheFor(const std::shared_ptr<const ActionCode>& code);
  String* LiteralAtom(Activation& a, std::uint32_t index);
  // Runs `a` from a.pc to its end; returns the Return value.
  Value Execute(Activation& a);
  void Enter(Activation& a, std::uint32_t registers);
  void Leave(Activation& a);
  // Calls `fn` from the interpreter or a built-in; `home` is where a
  // method was found (for super).
  Value CallFunction(FunctionObject* fn, const Value& thisValue, const Args& args, Object* home,
                     Activation* caller);
  Value RunScriptFunction(FunctionObject* fn, const Value& thisValue, const Args& args, Object* home,
                          Activation* caller);
  Value ConstructWith(const Value& fn, const Args& args, Activation* caller);
  template <class Body>
  bool Contained(Body&& body);
  void CountDepth();

  // Control flow through regions: the pc to continue at after moving to
  // `target`; kReturnNow when a pending return completes.
  static constexpr std::uint32_t kReturnNow = 0xFFFFFFFFu;
  std::uint32_t Transfer(Activation& a, std::uint32_t target);
  bool HandleThrow(Activation& a, const Value& thrown);
  // Starts a return, running finally blocks first; true when it completes now.
  bool BeginReturn(Activation& a, const Value& value);

  // Variables.
  bool LookupVariable(Activation& a, String* name, Value& out);
  Value GetVariable(Activation& a, String* name);
  void SetVariable(Activation& a, String* name, const Value& value);
  void DefineLocal(Activation& a, String* name, const Value& value);
  bool DeleteVariable(Activation& a, String* name);
  bool SpecialVariable(Activation& a, String* key, Value& out);
  Value GetPathVariable(Activation& a, String* name);
  void SetPathVariable(Activation& a, String* name, const Value& value);
  Object* SuperFor(Activation& a);
  // Looks `key` up on `object` and its prototypes; getters see `receiver`.
  bool Lookup(Object* object, String* key, const Value& receiver, Value& out, Object** holder = nullptr);
  Value GetKeyed(const Value& object, String* key, Object** holder = nullptr);
  void SetKeyed(Object* object, String* key, String* name, const Value& value);
  String* MemberName(const Value& v);  // a value used as a member name, as an atom

  // Timeline actions.
  StageObject* TargetClip(Activation& a);
  StageObject* ClipAt(Activation& a, const Value& target);
  // The clip a frame name points into: the one "target:" before its frame
  // part names (then cut off `frameName`), else the current target.
  StageObject* FrameOwner(Activation& a, std::string_view& frameName);
  void GotoFrameValue(Activation& a, const Value& frame, AfterGoto after, int bias);
  void SetTargetPath(Activation& a, std::string_view path);
  void SetTargetObject(Activation& a, Object* target);
  void CallFrame(Activation& a, const Value& frame);

  void FireTimers();

  int version_;
  bool caseInsensitive_;
  DisplayHost* host_;
  Heap heap_;
  Names names_{};
  Prototypes protos_;
  Object* global_ = nullptr;
  std::unordered_map<const ActionCode*, std::unique_ptr<CodeCache>> caches_;

  ValueStore stack_{kMaxOperandStack};
  std::uint32_t sp_ = 0;
  ValueStore registerFile_{(kMaxCallDepth + 2) * 256u};
  std::uint32_t registerTop_ = 0;
  Activation* current_ = nullptr;
  int depth_ = 0;
  int reentry_ = 0;  // scripts entered from C++ built-ins: no collection inside
  std::vector<Value> hostRoots_;  // values a host call is holding
  std::vector<std::function<void(Tracer&)>> rootTracers_;
  Value thrown_;

  Budgets budgets_;
  std::uint64_t budget_ = 0;          // left in this frame (one more than may run)
  std::uint64_t frameAllowance_ = 0;  // what this frame started with
  std::uint64_t movieBudget_ = 0;     // left at the start of this frame
  bool accessorsUsed_ = false;
  bool disabled_ = false;

  double startTime_;
  double elapsed_ = 0;
  int timezoneOffset_;
  std::uint64_t random_;

  struct Timer {
    Value fn;
    Value thisValue;
    String* method = nullptr;
    std::vector<Value> args;
    double interval = 0;
    double due = 0;
    bool repeat = false;
  };
  std::map<int, Timer> timers_;
  std::unordered_map<std::string, Object*> classes_;
  std::unordered_map<std::string, Object*> builtinPrototypes_;
  std::shared_ptr<PixelAccount> pixelAccount_;
  struct WatchEntry {
    Value callback;
    Value data;
  };
  // Watched objects stay alive while watched (watch is rare).
  std::unordered_map<Object*, std::unordered_map<String*, WatchEntry>> watches_;
  int nextTimer_ = 1;

  std::vector<std::string> warnings_;
  std::size_t warningsDropped_ = 0;
  std::vector<std::string> traces_;
  std::size_t traceBytes_ = 0;
};

// Counts one level of nested calls; throws ScriptAbort past kMaxCallDepth.
class Vm::DepthGuard {
 public:
  explicit DepthGuard(Vm& vm) : vm_(vm) {
    if (vm_.depth_ >= kMaxCallDepth)
      throw ScriptAbort("the scripts' calls nest deeper than " + std::to_string(kMaxCallDepth) + " levels");
    ++vm_.depth_;
  }
  ~DepthGuard() { --vm_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Vm& vm_;
};

// The level a name such as "_level7" names (7), or -1.
int LevelNumber(std::string_view name);

}  // namespace engine::avm1
