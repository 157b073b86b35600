#pragma once

// What one movie's scripts may spend. A script can be hostile: a runaway
// loop, unbounded recursion or allocation ends the running scripts with a
// warning (ScriptAbort) and the conversion goes on.

#include <cstddef>
#include <cstdint>

namespace engine::avm1 {

// Instructions run between two BeginFrame calls, and over the whole life
// of a movie; once the movie's budget is spent its scripts no longer run.
inline constexpr std::uint64_t kMaxActionsPerFrame = 40'000'000;
inline constexpr std::uint64_t kMaxActionsPerMovie = 512'000'000;
// Nested calls (script functions, and scripts entered from built-ins such
// as getters, sort comparators and conversions): the player's own limit.
inline constexpr int kMaxCallDepth = 256;
// Heap cells alive at once (objects, strings, scopes) and the bytes of
// every string alive at once.
inline constexpr std::size_t kMaxHeapCells = 2'000'000;
inline constexpr std::size_t kMaxStringBytes = 256u << 20;
// Elements of one array (dense storage: 16 bytes each).
inline constexpr std::uint32_t kMaxArrayLength = 1u << 22;
// Values on the operand stack of all running scripts together.
inline constexpr std::size_t kMaxOperandStack = 1u << 18;
// Prototype links followed by one lookup (chains longer than this are
// treated as ending there).
inline constexpr int kMaxPrototypeChain = 256;
// The budgets one interpreter applies: the constants above unless a host
// (or a test) chooses smaller ones.
struct Budgets {
  std::uint64_t actionsPerFrame = kMaxActionsPerFrame;
  std::uint64_t actionsPerMovie = kMaxActionsPerMovie;
  std::size_t heapCells = kMaxHeapCells;
  std::size_t stringBytes = kMaxStringBytes;
};

// Timers alive at once, and how often one interval may fire per advance.
inline constexpr std::size_t kMaxTimers = 4096;
inline constexpr int kMaxTimerFiringsPerAdvance = 10;

}  // namespace engine::avm1
