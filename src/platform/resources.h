#pragma once

// The program's named data resources: a table compiled into the program,
// looked up by name without regard to case.

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// The bytes of the resource called `name`; an empty span when there is
// none. The bytes live as long as the program.
std::span<const std::uint8_t> FindDataResource(const std::string& name);

}  // namespace platform
