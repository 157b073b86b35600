/*
 * Implements the generic stream helpers on top of the three virtual calls, plus an in-memory
 * stream that keeps its bytes in a string with a separate position. Size finds the end by seeking
 * there and back, and ReadToEnd calls Read until it returns 0. The memory stream grows when
 * written, and a seek may leave its position past the end.
 */
#include "pdf/base/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pdf {

std::int64_t TStream::Size() {
  const std::int64_t here = Position();
  // A negative position means the stream cannot seek, so its length cannot be found.
  if (here < 0) return -1;
  const std::int64_t end = Seek(0, SeekOrigin::End);
  // Restores the caller's position. The offset of the end is the length.
  Seek(here, SeekOrigin::Beginning);
  return end;
}

bool TStream::WriteBytes(std::string_view bytes) {
  return bytes.empty() || Write(bytes.data(), bytes.size()) == bytes.size();
}

std::string TStream::ReadToEnd() {
  std::string result;
  char chunk[65536];
  for (;;) {
    const std::size_t got = Read(chunk, sizeof chunk);
    if (got == 0) break;
    result.append(chunk, got);
  }
  return result;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (FPosition >= FData.size()) return 0;
  const std::size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Refuses a write whose end would pass the string's maximum size, which also guards FPosition +
  // count against overflow.
  if (count > FData.max_size() - FPosition) return 0;
  if (FPosition + count > FData.size()) {
    try {
      // If a seek left the position past the end, resize fills the gap with zero bytes.
      FData.resize(FPosition + count);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Beginning: base = 0; break;
    case SeekOrigin::Current: base = static_cast<std::int64_t>(FPosition); break;
    case SeekOrigin::End: base = static_cast<std::int64_t>(FData.size()); break;
  }
  std::int64_t target = 0;
  // Fails on overflow or a target before the start, leaving FPosition as it was. A target past the
  // end is allowed.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  FPosition = static_cast<std::size_t>(target);
  return target;
}

void TMemoryStream::SetSize(std::size_t size) {
  FData.resize(size);
  FPosition = std::min(FPosition, size);
}

TMemoryStream TMemoryStream::GivenUp(std::string bytes) {
  TMemoryStream stream(std::move(bytes));
  stream.FGivenUp = true;
  return stream;
}

std::string TMemoryStream::TakeData() {
  FPosition = 0;
  return std::exchange(FData, std::string());
}

void TMemoryStream::Clear() {
  // Swapping with a fresh string frees the capacity, which clear() alone may keep.
  std::string().swap(FData);
  FPosition = 0;
}

}  // namespace pdf
