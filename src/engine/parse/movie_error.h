#pragma once

#include <stdexcept>

namespace engine {

// A movie that cannot be read at all (not a SWF, damaged compressed body,
// absurd sizes). Damaged tags inside a readable movie are skipped instead.
class MovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
