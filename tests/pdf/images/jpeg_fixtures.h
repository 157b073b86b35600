#pragma once

// Small JPEG pictures for the image tests: committed files made by an
// outside encoder, and byte-level edits of them.

#include <string>

namespace imagetests {

// The bytes of tests/pdf/images/fixtures/<name>; fails the test when absent.
std::string Fixture(const std::string& name);

// Marker segment FF <code> with a length that counts itself and `body`.
std::string Segment(unsigned char code, const std::string& body);

// `jpeg` with `inserted` placed right after its FF D8.
std::string InsertAfterSoi(const std::string& jpeg, const std::string& inserted);

// `jpeg` with the code byte of its first SOF0..SOF3 marker replaced.
std::string ReplaceFrameCode(const std::string& jpeg, unsigned char code);

}  // namespace imagetests
