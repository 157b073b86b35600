#pragma once

// The working-set trimming worker: a short-lived thread that hands the
// process's free heap memory back to the system, so that a long conversion
// keeps a small resident set. The driver starts one at the end, and one
// after a frame when the heap holds enough free memory to be worth it
// (TrimWorthwhile).

#include <cstddef>
#include <cstdint>

namespace app {

// Asks the system to shrink the process's resident memory as far as it can.
// No arguments, no result; callable from any thread.
void TrimWorkingSet();

// Free heap memory above which a trim between frames is worth its cost:
// below it a trim gives back little, and the memory it returns is faulted
// in again by the next frame.
inline constexpr std::size_t kTrimFreeHeapBytes = std::size_t{64} << 20;

// True when the heap holds more than kTrimFreeHeapBytes of free memory.
bool TrimWorthwhile();

class TClearMemory {
 public:
  // Creates the worker. Not suspended, it starts at once; suspended, it
  // waits for Start(). Either way it runs TrimWorkingSet once and then
  // deletes itself: nobody keeps, waits for or stops it. When no thread can
  // be started, the trim runs on the calling thread instead, since nothing
  // depends on where it runs. Returns the suspended worker, or nullptr for
  // a started one (it may already be gone).
  static TClearMemory* Create(bool suspended);

  // Starts a suspended worker; the pointer must not be used afterwards.
  void Start();

  // How many workers have finished their trim in this process (for tests
  // and diagnostics).
  static std::uint64_t CompletedCount();

  TClearMemory(const TClearMemory&) = delete;
  TClearMemory& operator=(const TClearMemory&) = delete;

 private:
  TClearMemory() = default;
  ~TClearMemory() = default;
  void Execute();
};

}  // namespace app
