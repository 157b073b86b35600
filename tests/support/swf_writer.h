#pragma once

// A small SWF writer for test fixtures: builds movies byte by byte from the
// published record layouts, so tests never depend on an authoring tool.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Writes bit fields most significant bit first, as SWF records store them.
class BitWriter {
 public:
  void WriteUnsigned(std::uint32_t value, int bits);
  void WriteSigned(std::int32_t value, int bits);
  // Pads to the next byte boundary with zero bits.
  void Align();
  void WriteU8(std::uint8_t value);
  void WriteU16(std::uint16_t value);
  void WriteU32(std::uint32_t value);
  void WriteBytes(const Bytes& bytes);
  const Bytes& Data();  // aligns first

  // Smallest field width that holds the value as a signed/unsigned number.
  static int SignedBits(std::int32_t value);
  static int UnsignedBits(std::uint32_t value);

 private:
  Bytes data_;
  int bitCount_ = 0;  // bits used in the last byte (0 = byte aligned)
};

// An RGBA colour of a fixture record (RGB records ignore the alpha).
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Rect {
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // twips
};

// RECT record: Nbits chosen to fit (or forced, for header edge cases).
void WriteRect(BitWriter& out, const Rect& rect, int forcedBits = -1);

enum class Compression { kNone, kZlib, kLzma };

// A whole movie: header fields plus a list of raw tags. Build() lays out the
// file; the header length field is the uncompressed length unless overridden.
class SwfWriter {
 public:
  Compression compression = Compression::kNone;
  std::uint8_t version = 10;
  Rect stage{0, 11000, 0, 8000};
  int rectBits = -1;                 // -1: the smallest width that fits
  std::uint8_t frameRate = 24;       // whole frames per second
  std::uint8_t frameRateFraction = 0;
  int frameCount = -1;               // -1: the number of ShowFrame tags
  std::int64_t lengthOverride = -1;  // -1: the true uncompressed length

  // Appends one tag (short or long header chosen by size, or forced long).
  void AddTag(int code, const Bytes& body, bool forceLongHeader = false);
  void ShowFrame() { AddTag(1, {}); }
  void End() { AddTag(0, {}); }
  void SetBackgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { AddTag(9, {r, g, b}); }

  int ShowFrameCount() const { return showFrames_; }
  Bytes Build() const;

 private:
  Bytes tags_;
  int showFrames_ = 0;
};

// Encodes a tag header plus body.
Bytes EncodeTag(int code, const Bytes& body, bool forceLongHeader = false);

// Writes bytes to a file, creating directories as needed; throws on failure.
void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace testsupport
