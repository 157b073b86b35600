#pragma once

// Bytes written out as numbers in tests, as the string the code under test
// takes.

#include <initializer_list>
#include <string>

namespace testsupport {

// The string of the given byte values (0..255).
inline std::string ByteString(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace testsupport
