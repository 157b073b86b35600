// Reads an embedded movie list item from arbitrary bytes (a damaged block
// must raise FlashListError, never crash or allocate what it claims), and
// runs the name rules over the same bytes taken as a name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "flash/binding_names.h"
#include "flash/flash_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  flash::TsfFlashStream item;
  try {
    item.ReadFlashStream(stream);
    // What was read writes back to the same block (tag 2 blocks become 3).
    const std::vector<std::uint8_t> block = item.WriteFlashStream();
    platform::MemoryStream again(block);
    flash::TsfFlashStream copy;
    copy.ReadFlashStream(again);
    if (copy.Data()->Bytes() != item.Data()->Bytes()) __builtin_trap();
  } catch (const flash::FlashListError&) {
  }
  const std::string name(reinterpret_cast<const char*>(data), size);
  (void)flash::LocalFileName(name);
  (void)flash::MovieListName(name);
  (void)flash::MovieResourceName(name);
  (void)flash::ExtractFileDirectory(name);
  return 0;
}
