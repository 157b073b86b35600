#pragma once

namespace platform {

// Hands free heap memory back to the operating system, shrinking the
// process's resident set as far as the allocator can. Safe from any thread.
void ReleaseFreeMemory();

}  // namespace platform
