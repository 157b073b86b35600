#pragma once

#include <cstddef>

namespace platform {

// Hands free heap memory back to the operating system, shrinking the
// process's resident set as far as the allocator can. Safe from any thread.
void ReleaseFreeMemory();

// How many bytes the heap holds free (taken from the system, not in use),
// which ReleaseFreeMemory could give back. Safe from any thread.
std::size_t FreeHeapBytes();

}  // namespace platform
