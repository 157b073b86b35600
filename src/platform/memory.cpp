#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void ReleaseFreeMemory() { malloc_trim(0); }

std::size_t FreeHeapBytes() { return mallinfo2().fordblks; }

}  // namespace platform
