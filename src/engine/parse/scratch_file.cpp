/*
 * Keeps bytes in an unnamed temporary file. Create opens the file, Append writes at the end that
 * size_ tracks, and Read fetches a range by offset and checks it against a CRC-32 from Checksum.
 * Reads and writes use pread and pwrite at explicit offsets, so they move no shared file position.
 * size_ starts at the file's size when the descriptor is taken over and never shrinks.
 */
#include "engine/parse/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unnamed file in `folder`: O_TMPFILE where the file system has it, or
// a named file unlinked at once.
int OpenAnonymousFile(const std::string& folder) {
  // O_TMPFILE opens the folder itself and makes a file with no name; where the file system lacks
  // it the call fails and a named file is used instead.
  int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor >= 0) return descriptor;
  std::string name = folder + "/swf2pdf-engine-XXXXXX";
  descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  // Unlinking at once leaves the file reachable only through the descriptor, so it goes away when
  // the descriptor is closed.
  if (descriptor >= 0) ::unlink(name.c_str());
  return descriptor;
}

}  // namespace

std::shared_ptr<ScratchFile> ScratchFile::Create() {
  const int descriptor = OpenAnonymousFile(TemporaryFolder());
  if (descriptor < 0) return nullptr;
  return std::make_shared<ScratchFile>(descriptor);
}

ScratchFile::ScratchFile(int descriptor) : descriptor_(descriptor) {
  struct stat info {};
  if (::fstat(descriptor_, &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

ScratchFile::~ScratchFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::uint64_t> ScratchFile::Append(const std::uint8_t* data, std::size_t length) {
  const std::uint64_t start = size_;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t written = ::pwrite(descriptor_, data + done, length - done, static_cast<off_t>(start + done));
    // An interrupted write is retried from the same point.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Whatever part went in stays unused; the next append starts after it.
      size_ = start + done;
      return std::nullopt;
    }
    done += static_cast<std::size_t>(written);
  }
  size_ = start + length;
  return start;
}

void ScratchFile::Read(std::uint64_t offset, std::size_t length, std::uint32_t checksum,
                       std::vector<std::uint8_t>& out) const {
  // out is sized first so pread fills it in place, and a short read loops for the rest.
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(descriptor_, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw ScratchFileError("the engine's scratch file cannot be read: " + std::string(std::strerror(errno)));
    // A read of 0 bytes means the file ends inside the range.
    if (got == 0)
      throw ScratchFileError("the engine's scratch file ends before the " + std::to_string(length) +
                             " bytes kept at offset " + std::to_string(offset));
    done += static_cast<std::size_t>(got);
  }
  // A matching length can still hold other bytes; the checksum catches that.
  if (Checksum(out.data(), length) != checksum)
    throw ScratchFileError("the engine's scratch file no longer holds the " + std::to_string(length) +
                           " bytes kept at offset " + std::to_string(offset));
}

std::uint32_t ScratchFile::Checksum(const std::uint8_t* data, std::size_t length) {
  // zlib's crc32 takes lengths of 32 bits.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (length > 0) {
    // Pieces of at most 2^30 bytes fit uInt, and crc32 carries on across pieces, so a 3 GiB range
    // takes three calls.
    const uInt part = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
    crc = ::crc32(crc, data, part);
    data += part;
    length -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace engine
