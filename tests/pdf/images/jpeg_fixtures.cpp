/*
 * Builds JPEG inputs for the image tests by reading committed fixture files whole and editing
 * their bytes: marker segments are made and spliced in right after the start marker, and the first
 * frame marker can be retyped. Problems are reported through gtest without aborting, and the bytes
 * are still returned.
 */
#include "tests/pdf/images/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace imagetests {

std::string Fixture(const std::string& name) {
  const std::string path = std::string(SWF2PDF_SOURCE_DIR) + "/tests/pdf/images/fixtures/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Segment(unsigned char code, const std::string& body) {
  // The big-endian length counts its own two bytes as well as the body, so a 3-byte body gives 00
  // 05.
  const std::size_t length = body.size() + 2;
  std::string segment = {'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                         static_cast<char>(length & 0xFF)};
  return segment + body;
}

std::string InsertAfterSoi(const std::string& jpeg, const std::string& inserted) {
  return jpeg.substr(0, 2) + inserted + jpeg.substr(2);
}

std::string ReplaceFrameCode(const std::string& jpeg, unsigned char code) {
  std::string result = jpeg;
  // Only the first FF followed by C0 to C3 is changed, wherever in the bytes that pair first
  // occurs.
  for (std::size_t i = 0; i + 1 < result.size(); ++i) {
    const auto c = static_cast<unsigned char>(result[i + 1]);
    if (static_cast<unsigned char>(result[i]) == 0xFF && c >= 0xC0 && c <= 0xC3) {
      result[i + 1] = static_cast<char>(code);
      return result;
    }
  }
  ADD_FAILURE() << "no frame header found";
  return result;
}

}  // namespace imagetests
