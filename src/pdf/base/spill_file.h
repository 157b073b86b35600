#pragma once

// A scratch file that takes large byte blocks out of memory while a
// document is built and gives them back when the document is written.
// It lies hidden beside the file the document will be written to (so it
// is on the same disk, and a reader of the folder never mistakes it for
// output), is created exclusively with mode 0600, and is removed when
// the object is destroyed, whatever happened before.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pdf {

// Where a block lies in the spill file.
struct TSpilledBlock {
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
};

class TSpillFile {
 public:
  // A new empty spill file beside the write target of `target` (UTF-8),
  // or nullptr when it cannot be created (errno tells why).
  static std::unique_ptr<TSpillFile> CreateBeside(const std::string& target);
  ~TSpillFile();
  TSpillFile(const TSpillFile&) = delete;
  TSpillFile& operator=(const TSpillFile&) = delete;

  const std::string& Path() const { return FPath; }
  // Appends the bytes; false when they could not all be written (disk
  // full, device error), in which case nothing counts as spilled and the
  // caller keeps its bytes.
  bool Append(std::string_view bytes, TSpilledBlock& block);
  // Appends the block's bytes to `out`; false (and `out` as it was) when
  // they cannot all be read back.
  bool ReadInto(const TSpilledBlock& block, std::string& out) const;

 private:
  TSpillFile(std::string path, int descriptor) : FPath(std::move(path)), FDescriptor(descriptor) {}

  std::string FPath;
  int FDescriptor;
  std::int64_t FEnd = 0;  // where the next block goes
};

}  // namespace pdf
