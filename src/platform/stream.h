#pragma once

// Byte streams as the binding interfaces pass them around: the data of a
// served movie, a stream handed to a player, a saved picture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/unknown.h"

namespace platform {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

class Stream : public virtual Unknown {
 public:
  // Reads up to `size` bytes; answers how many were read (0 at the end).
  virtual std::size_t Read(void* data, std::size_t size) = 0;
  // Writes all bytes at the position, growing the stream as needed.
  virtual void Write(const void* data, std::size_t size) = 0;
  // Moves the position; answers the new position. Positions below 0 clamp to 0.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;

  std::int64_t Position() { return Seek(0, SeekOrigin::kCurrent); }
  // Everything from the start, leaving the position where it was.
  std::vector<std::uint8_t> ReadAll();
};

// A stream over bytes in memory.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Read(void* data, std::size_t size) override;
  void Write(const void* data, std::size_t size) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace platform
