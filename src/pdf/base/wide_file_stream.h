#pragma once

// A byte stream over one operating-system file, unbuffered: every Read,
// Write and Seek is one system call.
//
// Paths: UTF-8 byte strings, the system's own form. The UTF-16 overload
// converts at this boundary (a lone surrogate becomes U+FFFD).

#include <stdexcept>
#include <string>

#include "pdf/base/byte_stream.h"

namespace pdf {

// Raised when a file cannot be created or opened. Its message is the
// library's fixed "Error"; Path() and SystemError() (an errno value, 0 for a
// bad mode) tell which file and why.
class EVexloFileError : public std::runtime_error {
 public:
  EVexloFileError(std::string path, int systemError)
      : std::runtime_error("Error"), FPath(std::move(path)), FSystemError(systemError) {}
  const std::string& Path() const { return FPath; }
  int SystemError() const { return FSystemError; }

 private:
  std::string FPath;
  int FSystemError;
};

class TVexloWideFileStream : public TStream {
 public:
  // Create, or truncate, and open for reading and writing.
  static constexpr unsigned fmCreate = 0xFFFF;
  // Access, in the low two bits, for opening an existing file.
  static constexpr unsigned fmOpenRead = 0x00;
  static constexpr unsigned fmOpenWrite = 0x01;
  static constexpr unsigned fmOpenReadWrite = 0x02;
  // Sharing, in bits 4-7. Accepted and checked; POSIX has no counterpart of
  // these locks, so they change nothing.
  static constexpr unsigned fmShareCompat = 0x00;
  static constexpr unsigned fmShareExclusive = 0x10;
  static constexpr unsigned fmShareDenyWrite = 0x20;
  static constexpr unsigned fmShareDenyRead = 0x30;
  static constexpr unsigned fmShareDenyNone = 0x40;

  // Throws EVexloFileError for a mode outside the values above or when the
  // system refuses the file.
  TVexloWideFileStream(const std::string& path, unsigned mode);
  TVexloWideFileStream(const std::u16string& path, unsigned mode);
  ~TVexloWideFileStream() override;
  TVexloWideFileStream(const TVexloWideFileStream&) = delete;
  TVexloWideFileStream& operator=(const TVexloWideFileStream&) = delete;

  // 0 on failure.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Bytes written; fewer than asked (or 0) on failure such as a full disk.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;

  int Handle() const { return FHandle; }

 private:
  int FHandle = -1;
};

}  // namespace pdf
