// Runs arbitrary bytes as a frame script under small budgets: the decoder,
// every action, the built-ins and the collector must survive them without
// crashing, hanging or growing without bound. The first byte picks the
// SWF version (4 to 11), the rest are action records.

#include <cstddef>
#include <cstdint>

#include "engine/avm1/vm.h"
#include "engine/parse/action_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace engine::avm1;
  if (size < 1) return 0;
  VmOptions options;
  options.version = 4 + data[0] % 8;
  options.budgets.actionsPerFrame = 100000;
  options.budgets.actionsPerMovie = 300000;
  options.budgets.heapCells = 200000;
  options.budgets.stringBytes = 16u << 20;
  Vm vm(options);
  const auto code = engine::DecodeActions(data + 1, size - 1, options.version);
  Object* timeline = vm.NewObject();
  Heap::Pin(timeline);
  for (int frame = 0; frame < 3; ++frame) {
    vm.BeginFrame();
    vm.RunScript(code, timeline);
    vm.AdvanceTime(100);
  }
  vm.CollectGarbage();
  return 0;
}
