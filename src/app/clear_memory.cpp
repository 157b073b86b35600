/*
 * Runs one heap trim per worker on a detached thread, or on the caller's thread when no thread
 * starts, and counts finished trims in one process-wide atomic.
 */
#include "app/clear_memory.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/memory.h"

namespace app {

namespace {
std::atomic<std::uint64_t> completed{0};
}  // namespace

void TrimWorkingSet() { platform::ReleaseFreeMemory(); }

bool TrimWorthwhile() { return platform::FreeHeapBytes() > kTrimFreeHeapBytes; }

TClearMemory* TClearMemory::Create(bool suspended) {
  auto* worker = new TClearMemory();
  if (!suspended) worker->Start();
  // A started worker may already have deleted itself, so only a suspended one is handed back.
  return suspended ? worker : nullptr;
}

void TClearMemory::Start() {
  try {
    std::thread([this] {
      Execute();
      delete this;
    }).detach();
  } catch (const std::system_error&) {
    Execute();
    delete this;
  }
}

void TClearMemory::Execute() {
  TrimWorkingSet();
  completed.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t TClearMemory::CompletedCount() { return completed.load(std::memory_order_relaxed); }

}  // namespace app
