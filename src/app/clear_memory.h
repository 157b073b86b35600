#pragma once

// The working-set trimming worker: a short-lived thread that hands the
// process's free heap memory back to the system, so that a long conversion,
// which allocates a bitmap and a picture per frame, keeps a small resident
// set. The driver starts one after every frame and one at the end.

#include <cstdint>

namespace app {

// Asks the system to shrink the process's resident memory as far as it can.
// No arguments, no result; callable from any thread.
void TrimWorkingSet();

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
