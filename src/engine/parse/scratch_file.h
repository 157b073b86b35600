#pragma once

// A file of the engine's own for bytes a parsed movie keeps but reads only
// now and then (the records of its static texts): written once while the
// movie is parsed, read back by offset when needed, so that a long movie's
// content lies on disk instead of in the heap. The file is anonymous
// (unlinked from the start, readable by this process only) and goes away
// with the last holder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace engine {

// Bytes that were written to the scratch file cannot be read back as they
// were written (the file was cut short, damaged, or its disk failed).
class ScratchFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScratchFile {
 public:
  // A new empty file under $TMPDIR (or /tmp), mode 0600, already unlinked;
  // null when none can be made there (the caller keeps its bytes in memory).
  static std::shared_ptr<ScratchFile> Create();

  // Takes over an open descriptor, read and written at offsets from its
  // current size on.
  explicit ScratchFile(int descriptor);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Appends `length` bytes; where they start, or nothing when they could
  // not all be written (the file stays usable for what it holds).
  std::optional<std::uint64_t> Append(const std::uint8_t* data, std::size_t length);

  // The `length` bytes written at `offset`, checked against the checksum
  // Append's caller took (Checksum). Throws ScratchFileError when they
  // cannot be read or differ. Safe from several threads at once.
  void Read(std::uint64_t offset, std::size_t length, std::uint32_t checksum, std::vector<std::uint8_t>& out) const;

  static std::uint32_t Checksum(const std::uint8_t* data, std::size_t length);

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace engine
