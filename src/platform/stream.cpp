/*
 * Implements the whole-stream read that every stream shares, and a memory stream whose byte vector
 * grows as it is written.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::vector<std::uint8_t> Stream::ReadAll() {
  const std::int64_t saved = Position();
  Seek(0, SeekOrigin::kBegin);
  // A negative size is clamped to 0. The loop stops early when Read answers 0, and the vector is
  // shrunk to the bytes that arrived.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(Size(), 0)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = Read(bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  Seek(saved, SeekOrigin::kBegin);
  return bytes;
}

std::size_t MemoryStream::Read(void* data, std::size_t size) {
  if (size == 0 || position_ >= bytes_.size()) return 0;
  const std::size_t count = std::min(size, bytes_.size() - position_);
  std::memcpy(data, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::Write(const void* data, std::size_t size) {
  if (size == 0) return;
  // A write past the end grows the vector; after a seek beyond the end, the gap before the written
  // bytes is filled with zeros.
  if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
  std::memcpy(bytes_.data() + position_, data, size);
  position_ += size;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::kEnd) base = static_cast<std::int64_t>(bytes_.size());
  position_ = static_cast<std::size_t>(std::max<std::int64_t>(base + offset, 0));
  return static_cast<std::int64_t>(position_);
}

}  // namespace platform
