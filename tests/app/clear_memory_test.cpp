#include "app/clear_memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include <thread>

namespace {

// Waits until `count` workers have finished beyond `before`, or 10 seconds.
bool WaitForCompleted(std::uint64_t before, std::uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app::TClearMemory::CompletedCount() < before + count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(TClearMemory, StartedWorkersEachTrimOnceAndEndByThemselves) {
  const std::uint64_t before = app::TClearMemory::CompletedCount();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(app::TClearMemory::Create(false), nullptr);
  EXPECT_TRUE(WaitForCompleted(before, 8));
  // Nothing else runs: the count settles at exactly eight more.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(app::TClearMemory::CompletedCount(), before + 8);
}

TEST(TClearMemory, SuspendedWorkerWaitsForStart) {
  const std::uint64_t before = app::TClearMemory::CompletedCount();
  app::TClearMemory* worker = app::TClearMemory::Create(true);
  ASSERT_NE(worker, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(app::TClearMemory::CompletedCount(), before);
  worker->Start();
  EXPECT_TRUE(WaitForCompleted(before, 1));
}

// Resident memory of this process in bytes, from /proc/self/statm.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(TrimWorkingSet, HandsFreedHeapPagesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own free memory";
#else
  // Many small blocks freed below one that stays: the allocator cannot give
  // the space back by shrinking the heap's top, only by trimming.
  constexpr int kBlocks = 20000;
  constexpr std::size_t kBlockSize = 4000;  // below the mmap threshold
  std::vector<char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlockSize)));
    std::memset(blocks.back(), 1, kBlockSize);
  }
  char* keeper = static_cast<char*>(std::malloc(kBlockSize));
  std::memset(keeper, 1, kBlockSize);
  for (char* block : blocks) std::free(block);
  const long before = ResidentBytes();
  app::TrimWorkingSet();
  const long after = ResidentBytes();
  std::free(keeper);
  EXPECT_LT(after, before - 40L * 1024 * 1024) << "before " << before << ", after " << after;
#endif
}

}  // namespace
