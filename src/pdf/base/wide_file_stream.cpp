/*
 * Opens files through open(2) after checking the mode bits, maps Read, Seek and Size onto single
 * POSIX calls and Write onto a loop of write calls, retrying interrupted calls. Since the
 * constructor throws on every failure, a constructed object always holds an open descriptor, which
 * the destructor closes.
 */
#include "pdf/base/wide_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>

#include "platform/utf16.h"

namespace pdf {
namespace {

// open(2) flags for a mode, or -1 when the mode is not one of the defined
// values.
int OpenFlags(unsigned mode) {
  if (mode == TVexloWideFileStream::fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  const unsigned access = mode & 0x3;
  const unsigned sharing = (mode >> 4) & 0xF;
  // Allowed bits are the access pair and the sharing nibble: 0x22 (read-write, deny write) gives
  // O_RDWR, while 0x04 or access 3 gives -1.
  if ((mode & ~0xF3u) != 0 || access == 3 || sharing > 4) return -1;
  switch (access) {
    case TVexloWideFileStream::fmOpenRead: return O_RDONLY;
    case TVexloWideFileStream::fmOpenWrite: return O_WRONLY;
    default: return O_RDWR;
  }
}

}  // namespace

TVexloWideFileStream::TVexloWideFileStream(const std::string& path, unsigned mode) {
  const int flags = OpenFlags(mode);
  if (flags < 0) throw EVexloFileError(path, 0);
  do {
    // Mode 0666 matters only with O_CREAT and is further reduced by the process umask.
    FHandle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) throw EVexloFileError(path, errno);
}

TVexloWideFileStream::TVexloWideFileStream(const std::u16string& path, unsigned mode)
    : TVexloWideFileStream(platform::Utf16ToUtf8(path), mode) {}

TVexloWideFileStream::~TVexloWideFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::size_t TVexloWideFileStream::Read(void* buffer, std::size_t count) {
  // A count above SSIZE_MAX is implementation-defined for read; clamping is harmless since one
  // call may return fewer bytes anyway, and an error looks like end of file.
  count = std::min<std::size_t>(count, SSIZE_MAX);
  ssize_t got = 0;
  do {
    got = ::read(FHandle, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::size_t TVexloWideFileStream::Write(const void* buffer, std::size_t count) {
  // A regular file takes everything in one call; a short write only repeats
  // for the rest, so that an interrupted call is not taken for a full disk.
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t put = ::write(FHandle, bytes + done, std::min<std::size_t>(count - done, SSIZE_MAX));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

std::int64_t TVexloWideFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  // Any origin other than Current and End means the start of the file.
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) whence = SEEK_CUR;
  if (origin == SeekOrigin::End) whence = SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

std::int64_t TVexloWideFileStream::Size() {
  struct stat info {};
  if (::fstat(FHandle, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace pdf
