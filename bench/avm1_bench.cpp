// Interpreter speed: a frame script that does one million simple
// operations (sum += i), compiled the way the ActionScript 2 compiler
// lays out a function (locals in registers), with timeline variables
// looked up by name, and with a method call per operation. Items per
// second = actions per second; the target is at least 20 M.

#include <benchmark/benchmark.h>

#include "engine/avm1/vm.h"
#include "tests/support/action_assembler.h"

using namespace testsupport;
using namespace engine::avm1;
using engine::DecodeActions;
using engine::kSuppressArguments;
using engine::kSuppressSuper;
using engine::kSuppressThis;

namespace {

constexpr double kOperations = 1000000;

// function run() { var sum = 0; for (var i = 0; i < 1000000; i++) sum += i; return sum; } run();
ActionAssembler InRegisters() {
  ActionAssembler body;
  body.Push({0.0}).StoreRegister(1).Op(kActionPop).Push({0.0}).StoreRegister(2).Op(kActionPop);
  const auto loop = body.NewLabel(), done = body.NewLabel();
  body.Bind(loop).Push({Register{2}, kOperations}).Op(kActionLess2).Op(kActionNot).If(done);
  body.Push({Register{1}, Register{2}}).Op(kActionAdd2).StoreRegister(1).Op(kActionPop);
  body.Push({Register{2}}).Op(kActionIncrement).StoreRegister(2).Op(kActionPop).Jump(loop);
  body.Bind(done).Push({Register{1}}).Op(kActionReturn);
  ActionAssembler script;
  script.DefineFunction2("run", 3, kSuppressThis | kSuppressArguments | kSuppressSuper, {}, body);
  script.CallFunction("run", 0).Op(kActionPop);
  return script;
}

// sum = 0; i = 0; while (i < 1000000) { sum = sum + i; i = i + 1; }  (timeline variables)
ActionAssembler ByName() {
  ActionAssembler s;
  s.ConstantPool({"sum", "i"});
  s.Push({Constant{0}, 0.0}).Op(kActionSetVariable).Push({Constant{1}, 0.0}).Op(kActionSetVariable);
  const auto loop = s.NewLabel(), done = s.NewLabel();
  s.Bind(loop).Push({Constant{1}}).Op(kActionGetVariable).Push({kOperations}).Op(kActionLess2).Op(kActionNot).If(done);
  s.Push({Constant{0}, Constant{0}}).Op(kActionGetVariable).Push({Constant{1}}).Op(kActionGetVariable);
  s.Op(kActionAdd2).Op(kActionSetVariable);
  s.Push({Constant{1}, Constant{1}}).Op(kActionGetVariable).Op(kActionIncrement).Op(kActionSetVariable);
  s.Jump(loop).Bind(done);
  return s;
}

// o = {add: function (a, b) { return a + b; }}; for (...) sum = o.add(sum, i);
ActionAssembler MethodCalls() {
  ActionAssembler add;
  add.Push({Register{1}, Register{2}}).Op(kActionAdd2).Op(kActionReturn);
  ActionAssembler body;
  body.Push({"add"}).DefineFunction2("", 3, kSuppressThis | kSuppressArguments | kSuppressSuper,
                                      {{1, "a"}, {2, "b"}}, add);
  body.Push({Int{1}}).Op(kActionInitObject).StoreRegister(3).Op(kActionPop);
  body.Push({0.0}).StoreRegister(1).Op(kActionPop).Push({0.0}).StoreRegister(2).Op(kActionPop);
  const auto loop = body.NewLabel(), done = body.NewLabel();
  body.Bind(loop).Push({Register{2}, kOperations}).Op(kActionLess2).Op(kActionNot).If(done);
  body.Push({Register{2}, Register{1}, Int{2}, Register{3}, "add"}).Op(kActionCallMethod).StoreRegister(1);
  body.Op(kActionPop).Push({Register{2}}).Op(kActionIncrement).StoreRegister(2).Op(kActionPop).Jump(loop);
  body.Bind(done);
  ActionAssembler script;
  script.DefineFunction2("run", 4, kSuppressThis | kSuppressArguments | kSuppressSuper, {}, body);
  script.CallFunction("run", 0).Op(kActionPop);
  return script;
}

void RunFrames(benchmark::State& state, const ActionAssembler& script) {
  const Bytes bytes = script.Build();
  const auto code = DecodeActions(bytes.data(), bytes.size(), 8);
  VmOptions options;
  Vm vm(options);
  Object* timeline = vm.NewObject();
  Heap::Pin(timeline);
  std::uint64_t actions = 0;
  for (auto _ : state) {
    const std::uint64_t before = vm.InstructionsRun();
    vm.BeginFrame();
    if (!vm.RunScript(code, timeline)) {
      state.SkipWithError("the frame script did not finish");
      break;
    }
    actions += vm.InstructionsRun() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(actions));
  state.counters["actions/frame"] =
      benchmark::Counter(static_cast<double>(actions) / static_cast<double>(std::max<std::int64_t>(1, state.iterations())));
}

void BM_Avm1Registers(benchmark::State& state) { RunFrames(state, InRegisters()); }
void BM_Avm1TimelineVariables(benchmark::State& state) { RunFrames(state, ByName()); }
void BM_Avm1MethodCalls(benchmark::State& state) { RunFrames(state, MethodCalls()); }

BENCHMARK(BM_Avm1Registers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avm1TimelineVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avm1MethodCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
