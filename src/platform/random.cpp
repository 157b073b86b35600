/*
 * Fills buffers from the kernel's random source with getrandom and builds version-4 identifiers
 * from those bytes.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

void FillRandomBytes(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  // getrandom may return fewer bytes than asked, so the loop asks again for the rest; only an
  // interrupted call is retried.
  while (done < size) {
    ssize_t got = getrandom(data + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("random source unavailable: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
}

Guid NewGuid() {
  Guid guid;
  FillRandomBytes(guid.data(), guid.size());
  // The high nibble of byte 6 becomes 4 (the version) and the top two bits of byte 8 become 10
  // (the variant).
  guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x40);
  guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace platform
