#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

// A record or tag that does not fit the bytes it came in. Tag-level code
// catches it and skips the damaged tag; the message says what overran.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads SWF data: little-endian integers, and bit fields from the most
// significant bit of each byte. Every read is checked against the end of
// the span it was given; a read past it throws ParseError and leaves the
// reader at the end.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Position() const { return pos_; }   // byte position (after alignment)
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool AtEnd() const { return Remaining() == 0 && bitPos_ == 0; }
  const std::uint8_t* Data() const { return data_; }
  const std::uint8_t* Current() const { return data_ + pos_; }

  // Byte-aligned reads (each aligns first).
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
  double Fixed16_16() { return S32() / 65536.0; }  // FIXED
  double Fixed8_8() { return S16() / 256.0; }       // FIXED8
  float Float32();
  std::uint32_t EncodedU32();
  // A null-terminated string (bytes as stored). Without a terminator it
  // takes the rest of the span.
  std::string String();
  void Skip(std::size_t bytes);
  void Seek(std::size_t bytePosition);
  // Hands out `bytes` bytes at the current position and skips them.
  const std::uint8_t* Take(std::size_t bytes);

  // Bit fields, most significant bit first.
  std::uint32_t UBits(int count);
  std::int32_t SBits(int count);
  double FBits(int count) { return SBits(count) / 65536.0; }  // 16.16 fixed
  bool Flag() { return UBits(1) != 0; }
  void Align() {
    if (bitPos_ != 0) {
      bitPos_ = 0;
      ++pos_;
    }
  }

 private:
  [[noreturn]] void Overrun(const char* what) const;
  void Need(std::size_t bytes, const char* what) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int bitPos_ = 0;  // bits already consumed of data_[pos_]
};

}  // namespace engine
