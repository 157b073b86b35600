#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Fills the buffer with bytes from the kernel's random source. Never fails
// silently: an unusable source aborts with std::runtime_error.
void FillRandomBytes(std::uint8_t* data, std::size_t size);

// A globally unique identifier: 16 random bytes (the variant and version
// bits of a version-4 UUID are set, as a generated GUID has them).
using Guid = std::array<std::uint8_t, 16>;
Guid NewGuid();

}  // namespace platform
