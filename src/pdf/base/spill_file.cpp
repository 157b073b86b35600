/*
 * CreateBeside opens a private temporary file next to the write target, Append writes each block
 * at the current end and records its offset and length, and ReadInto fetches a recorded block by
 * position; the destructor closes and deletes the file.
 */
#include "pdf/base/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sibling_temp_file.h"

namespace pdf {

std::unique_ptr<TSpillFile> TSpillFile::CreateBeside(const std::string& target) {
  std::string pattern = platform::SiblingTempPattern(platform::WriteTarget(target), ".spill.");
  if (pattern.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  // mkostemp rewrote the pattern in place to the created file's name, which the object keeps so
  // the destructor can unlink it.
  return std::unique_ptr<TSpillFile>(new TSpillFile(std::move(pattern), descriptor));
}

TSpillFile::~TSpillFile() {
  const int saved = errno;  // a failed save's reason outlives the clean-up
  ::close(FDescriptor);
  ::unlink(FPath.c_str());
  errno = saved;
}

bool TSpillFile::Append(std::string_view bytes, TSpilledBlock& block) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite at an explicit offset leaves the descriptor's file position alone, and FEnd advances
    // only once every byte is written.
    const ssize_t written = ::pwrite(FDescriptor, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(FEnd + static_cast<std::int64_t>(done)));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // the next block overwrites what was written
    done += static_cast<std::size_t>(written);
  }
  block.Offset = FEnd;
  block.Length = static_cast<std::int64_t>(bytes.size());
  FEnd += block.Length;
  return true;
}

bool TSpillFile::ReadInto(const TSpilledBlock& block, std::string& out) const {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(block.Length));
  std::int64_t done = 0;
  while (done < block.Length) {
    const ssize_t read = ::pread(FDescriptor, out.data() + start + done, static_cast<std::size_t>(block.Length - done),
                                 static_cast<off_t>(block.Offset + done));
    if (read < 0 && errno == EINTR) continue;
    // A zero read means the file ended before the block did, which counts as failure too.
    if (read <= 0) {
      out.resize(start);
      return false;
    }
    done += read;
  }
  return true;
}

}  // namespace pdf
