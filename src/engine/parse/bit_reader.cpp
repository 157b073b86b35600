/*
 * Implements BitReader's checked reads. Each byte-aligned read first calls Align to drop a partly
 * read byte, then asks Need whether enough bytes remain. Need fails through Overrun, which throws
 * ParseError naming the field and the byte position. Bit fields move pos_ and bitPos_ together, so
 * a byte read after bit reads starts on the next whole byte.
 */
#include "engine/parse/bit_reader.h"

#include <cstring>

namespace engine {

void BitReader::Overrun(const char* what) const {
  throw ParseError(std::string("data ends inside ") + what + " at byte " + std::to_string(pos_) + " of " +
                   std::to_string(size_));
}

void BitReader::Need(std::size_t bytes, const char* what) const {
  // Written as bytes > size_ - pos_ rather than pos_ + bytes > size_, so a huge count cannot wrap
  // around; the pos_ > size_ test keeps the subtraction from underflowing.
  if (pos_ > size_ || bytes > size_ - pos_) Overrun(what);
}

std::uint8_t BitReader::U8() {
  Align();
  Need(1, "a byte");
  return data_[pos_++];
}

std::uint16_t BitReader::U16() {
  Align();
  Need(2, "a 16-bit value");
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t BitReader::U32() {
  Align();
  Need(4, "a 32-bit value");
  std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                    (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                    (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
  pos_ += 4;
  return v;
}

float BitReader::Float32() {
  std::uint32_t bits = U32();
  float value;
  // memcpy reinterprets the IEEE bit pattern without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Seven bits per byte, low group first; a clear high bit ends the value, and at most five bytes
// are read. Example: 0xAC 0x02 gives 0x2C | (0x02 << 7) = 300.
std::uint32_t BitReader::EncodedU32() {
  std::uint32_t result = 0;
  for (int i = 0; i < 5; ++i) {
    std::uint8_t byte = U8();
    result |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) break;
  }
  return result;
}

std::string BitReader::String() {
  Align();
  std::size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != 0) ++pos_;
  std::string text(reinterpret_cast<const char*>(data_ + start), pos_ - start);
  if (pos_ < size_) ++pos_;  // the terminator
  return text;
}

void BitReader::Skip(std::size_t bytes) {
  Align();
  Need(bytes, "skipped data");
  pos_ += bytes;
}

void BitReader::Seek(std::size_t bytePosition) {
  // A seek past the end leaves the reader parked at the end before it throws.
  if (bytePosition > size_) {
    pos_ = size_;
    bitPos_ = 0;
    Overrun("a seek");
  }
  pos_ = bytePosition;
  bitPos_ = 0;
}

const std::uint8_t* BitReader::Take(std::size_t bytes) {
  Align();
  Need(bytes, "a block of data");
  const std::uint8_t* start = data_ + pos_;
  pos_ += bytes;
  return start;
}

std::uint32_t BitReader::UBits(int count) {
  // A zero or negative width reads nothing.
  if (count <= 0) return 0;
  if (count > 32) throw ParseError("bit field wider than 32 bits");
  std::uint64_t result = 0;
  for (int i = 0; i < count; ++i) {
    if (pos_ >= size_) Overrun("a bit field");
    // bitPos_ counts from the most significant bit, so bitPos_ 0 reads bit 7.
    const int bit = (data_[pos_] >> (7 - bitPos_)) & 1;
    result = (result << 1) | static_cast<std::uint64_t>(bit);
    if (++bitPos_ == 8) {
      bitPos_ = 0;
      ++pos_;
    }
  }
  return static_cast<std::uint32_t>(result);
}

std::int32_t BitReader::SBits(int count) {
  if (count <= 0) return 0;
  std::uint32_t raw = UBits(count);
  // Sign extension of the top bit read. With count 5 and raw 0b10110 (22), bit 4 is set, so ~0x1F
  // is ORed in and the result is 22 - 32 = -10. A 32-bit field is skipped because the cast already
  // gives its sign, and 1u << 32 would be undefined.
  if (count < 32 && (raw & (1u << (count - 1)))) raw |= ~((1u << count) - 1u);
  return static_cast<std::int32_t>(raw);
}

}  // namespace engine
