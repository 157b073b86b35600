#include "platform/memory.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define SWF2PDF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWF2PDF_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(SWF2PDF_ADDRESS_SANITIZER)
// The sanitizer runtime's own call to give its free memory back.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace platform {

// Under the address sanitizer the heap is the sanitizer's: glibc's
// malloc_trim would walk arenas glibc never set up (and set them up from
// several threads at once, which crashes), so the sanitizer's allocator is
// asked instead.
void ReleaseFreeMemory() {
#if defined(SWF2PDF_ADDRESS_SANITIZER)
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

std::size_t FreeHeapBytes() { return mallinfo2().fordblks; }

}  // namespace platform
