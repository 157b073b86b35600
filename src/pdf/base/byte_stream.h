#pragma once

// The library's byte streams: an abstract positioned stream of bytes and a
// growable in-memory stream. Files are streams too (wide_file_stream.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pdf {

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes at the position and moves past them; returns
  // how many were read (0 at the end or on failure).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes `count` bytes at the position and moves past them; returns how
  // many were written (fewer than `count`, or 0, on failure).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position; returns the new position from the start, or -1 when
  // the move is impossible (the position is unchanged then).
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

  // The stream's length in bytes, or -1 when it cannot be found out.
  virtual std::int64_t Size();

  std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  bool SetPosition(std::int64_t position) { return Seek(position, SeekOrigin::Beginning) == position; }

  // Writes all of `bytes`; true when every byte was written.
  bool WriteBytes(std::string_view bytes);
  // Reads from the position to the end.
  std::string ReadToEnd();

 protected:
  TStream() = default;
  TStream(const TStream&) = default;
  TStream& operator=(const TStream&) = default;
};

// A stream held in memory. Writing past the end extends it (a gap left by a
// seek beyond the end reads as zeros).
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }

  // Changes the length; the position stays unless it was past the new end.
  void SetSize(std::size_t size);
  // Empties the stream and releases its memory.
  void Clear();
  // The whole content, independent of the position.
  const std::string& Data() const { return FData; }

  // A stream whose owner gives its bytes up: a reader that keeps the whole
  // content (an imported JPEG) takes the buffer over instead of copying it.
  static TMemoryStream GivenUp(std::string bytes);
  bool DataGivenUp() const { return FGivenUp; }
  // The whole content, moved out; the stream is empty afterwards.
  std::string TakeData();

 private:
  std::string FData;
  std::size_t FPosition = 0;
  bool FGivenUp = false;
};

}  // namespace pdf
