/*
 * Reads a SWF movie's fixed head from a named file, from a whole file's bytes in memory, or from a
 * MovieFile that was already loaded. The file and memory paths both go through ReadFromSource,
 * which reads the 8-byte head, decompresses at most kHeaderWindowSize body bytes through
 * DecompressBody, and refuses bad signatures or versions with RefusalOfHead. DecodeMovieHead then
 * unpacks the stage rectangle, frame rate and frame count from a zero-filled window. The MovieFile
 * path skips decompression and reuses the body that is already held. HeaderOrError turns statuses
 * and exceptions into one SwfHeaderError that names the file.
 */
#include "swf/swf_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace swf {

namespace {

using Window = std::array<std::uint8_t, kHeaderWindowSize>;

// Owns the descriptor and closes it on destruction. Copying is deleted so that each descriptor is
// closed only once.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Loops over short reads and retries reads interrupted by signals, so it returns fewer than
  // `size` bytes only at end of file.
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    std::size_t total = 0;
    while (total < size) {
      const ssize_t got = ::read(fd_, buffer + total, size - total);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw SwfFileError("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
      }
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    return total;
  }

 private:
  int fd_;
  std::string path_;
};

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

bool SignatureIs(const TSWFHeader& header, const char* text) {
  return std::memcmp(header.Signature, text, 3) == 0;
}

// The compressed forms in the versions that introduced them.
bool ZlibBody(const TSWFHeader& header) { return SignatureIs(header, "CWS") && header.Version >= kMinZlibVersion; }
bool LzmaBody(const TSWFHeader& header) { return SignatureIs(header, "ZWS") && header.Version >= kMinLzmaVersion; }

// The refusal for a head that is neither a compressed form in its version
// nor "FW?"; kOk otherwise. Only the first two bytes decide for plain
// movies: the third is not examined.
SwfHeaderStatus RefusalOfHead(const TSWFHeader& header) {
  // Compressed forms in their versions are checked first. A "CWS" below version 6 then fails the
  // 'F','W' test and lands on kCompressedVersionTooLow.
  if (ZlibBody(header) || LzmaBody(header)) return SwfHeaderStatus::kOk;
  if (header.Signature[0] == 'F' && header.Signature[1] == 'W') return SwfHeaderStatus::kOk;
  if (SignatureIs(header, "CWS")) return SwfHeaderStatus::kCompressedVersionTooLow;
  if (SignatureIs(header, "ZWS")) return SwfHeaderStatus::kLzmaVersionTooLow;
  return SwfHeaderStatus::kNotSwf;
}

// A "CWS" or "ZWS" below its version is decompressed as plain, but RefusalOfHead refuses it before
// its bytes are used.
Compression BodyCompression(const TSWFHeader& header) {
  if (ZlibBody(header)) return Compression::kZlib;
  if (LzmaBody(header)) return Compression::kLzma;
  return Compression::kNone;
}

// Fills every bit above the field's top bit with that top bit. For example, with bits 5 the value
// 22 (10110) has bit 4 set and becomes 0xFFFFFFF6, which is -10. A width of 0 or 32 is returned
// unchanged.
std::int32_t SignExtend(std::uint32_t value, int bits) {
  if (bits <= 0 || bits >= 32) return static_cast<std::int32_t>(value);
  if (value & (std::uint32_t{1} << (bits - 1))) value |= ~((std::uint32_t{1} << bits) - 1);
  return static_cast<std::int32_t>(value);
}

void DecodeMovieHead(const Window& window, TSWFHeader& header) {
  // The first 5 bits give each field's width (0 to 31), and the four fields follow back to back.
  // With nbits 15, position ends at 5 + 60 = 65, so k is 9. Even at 31 bits, k + 3 is 20, which
  // stays inside the 64-byte window.
  const int nbits = static_cast<int>(ReadBits(window, 0, 5));
  int position = 5;
  for (std::int32_t* field : {&header.Xmin, &header.Xmax, &header.Ymin, &header.Ymax}) {
    *field = SignExtend(ReadBits(window, position, nbits), nbits);
    position += nbits;
  }
  // Rounds up to the next whole byte, because the rate and the count are byte-aligned after the
  // rectangle.
  const std::size_t k = static_cast<std::size_t>(position / 8 + (position % 8 > 0 ? 1 : 0));
  header.FrameRateFraction = window[k];
  header.FrameRate = window[k + 1];
  // The frame count is little-endian: low byte first.
  header.FrameCount = window[k + 2] + 256 * window[k + 3];
}

// Everything after the existence and open steps: `source` delivers the
// file's bytes from its start, `size` is the file's size. Only the first
// kHeaderWindowSize bytes of the body are decompressed.
SwfHeaderStatus ReadFromSource(ByteSource& source, std::uint64_t size, TSWFHeader& header) {
  // `size` counts the whole file including its head, so files of 22 bytes or less are refused
  // before anything is read.
  if (size <= kMaxRefusedFileSize) return SwfHeaderStatus::kFileTooShort;
  std::array<std::uint8_t, 8> first{};
  source.Read(first.data(), first.size());
  std::memcpy(header.Signature, first.data(), 3);
  header.Version = first[3];
  header.FileLength = LittleEndian32(first.data() + 4);

  std::vector<std::uint8_t> body;
  const BodyResult end = DecompressBody(BodyCompression(header), source, kHeaderWindowSize, body);
  // Refusal is checked before damage, so a refused head reports its refusal even when its body
  // also failed to decompress.
  const SwfHeaderStatus refusal = RefusalOfHead(header);
  if (refusal != SwfHeaderStatus::kOk) return refusal;
  if (end.end == BodyEnd::kDamaged) throw SwfInflateError(end.detail);
  // Bodies shorter than the window leave its tail zero, and those bytes decode as zero.
  Window window{};
  std::copy(body.begin(), body.end(), window.begin());
  DecodeMovieHead(window, header);
  return SwfHeaderStatus::kOk;
}

}  // namespace

// The bit index is widened to long long so that bitPosition + i cannot overflow int. For example,
// data {0xA0} read from bit 0 with count 3 gives 101, which is 5.
std::uint32_t ReadBits(std::span<const std::uint8_t> data, int bitPosition, int count) {
  std::uint32_t result = 0;
  for (int i = 0; i < count; ++i) {
    const long long bit = static_cast<long long>(bitPosition) + i;
    std::uint32_t value = 0;
    if (bit >= 0 && static_cast<unsigned long long>(bit / 8) < data.size()) {
      value = (data[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1u;
    }
    result = (result << 1) | value;
  }
  return result;
}

SwfHeaderStatus ReadSwfHeaderFromBytes(std::span<const std::uint8_t> file, TSWFHeader& header) {
  MemorySource source(file);
  return ReadFromSource(source, file.size(), header);
}

SwfHeaderStatus ReadSwfHeaderFromMovie(const MovieFile& movie, TSWFHeader& header) {
  if (movie.fileSize <= kMaxRefusedFileSize) return SwfHeaderStatus::kFileTooShort;
  std::memcpy(header.Signature, movie.signature, 3);
  header.Version = movie.version;
  header.FileLength = movie.fileLength;
  const SwfHeaderStatus refusal = RefusalOfHead(header);
  if (refusal != SwfHeaderStatus::kOk) return refusal;
  // The body was decompressed past the window: damage inside the window is
  // what a reader of the window alone would have met.
  if (movie.end.end == BodyEnd::kDamaged && movie.body.size() < kHeaderWindowSize)
    throw SwfInflateError(movie.end.detail);
  // Takes at most the window's 64 bytes of the longer stored body and leaves the rest zero.
  Window window{};
  std::copy_n(movie.body.begin(), std::min(movie.body.size(), window.size()), window.begin());
  DecodeMovieHead(window, header);
  return SwfHeaderStatus::kOk;
}

SwfHeaderStatus ReadSwfHeaderStatus(const std::string& fileName, TSWFHeader& header) {
  struct stat info {};
  // A missing path or a non-regular file becomes a status rather than an exception.
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return SwfHeaderStatus::kFileNotFound;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SwfFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  // Ownership passes to FileSource at once, so the descriptor is closed even when fstat throws
  // below.
  FileSource source(fd, fileName);
  struct stat opened {};
  // The size comes from the opened descriptor, so it describes the file actually being read.
  if (::fstat(fd, &opened) != 0) {
    throw SwfFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  return ReadFromSource(source, static_cast<std::uint64_t>(opened.st_size), header);
}

bool ReadSwfHeader(const std::string& fileName, TSWFHeader& header) {
  return ReadSwfHeaderStatus(fileName, header) == SwfHeaderStatus::kOk;
}

const char* DescribeStatus(SwfHeaderStatus status) {
  switch (status) {
    case SwfHeaderStatus::kOk: return "ok";
    case SwfHeaderStatus::kFileNotFound: return "file not found";
    case SwfHeaderStatus::kFileTooShort: return "file too short";
    case SwfHeaderStatus::kNotSwf: return "not a SWF movie";
    case SwfHeaderStatus::kCompressedVersionTooLow: return "compressed movie of version below 6";
    case SwfHeaderStatus::kLzmaVersionTooLow: return "LZMA-compressed movie of version below 13";
  }
  // Reached only for values outside the enumerators.
  return "unknown failure";
}

namespace {

// Runs a header read and turns its refusals and errors into a
// SwfHeaderError naming the file.
template <typename Read>
TSWFHeader HeaderOrError(const std::string& fileName, Read read) {
  TSWFHeader header;
  SwfHeaderStatus status;
  try {
    // Inflate errors gain the file name and the decompressor's detail. File errors keep their own
    // text, which already names the path. Other statuses become "PATH: description", for example
    // "PATH: not a SWF movie".
    status = read(header);
  } catch (const SwfInflateError& error) {
    throw SwfHeaderError(fileName + ": damaged compressed body (" + error.what() + ": " + error.detail() + ")");
  } catch (const SwfFileError& error) {
    throw SwfHeaderError(error.what());
  }
  if (status != SwfHeaderStatus::kOk) throw SwfHeaderError(fileName + ": " + DescribeStatus(status));
  return header;
}

}  // namespace

TSWFHeader LoadSwfHeader(const std::string& fileName) {
  return HeaderOrError(fileName, [&](TSWFHeader& header) { return ReadSwfHeaderStatus(fileName, header); });
}

TSWFHeader MovieHeader(const MovieFile& movie, const std::string& fileName) {
  return HeaderOrError(fileName, [&](TSWFHeader& header) { return ReadSwfHeaderFromMovie(movie, header); });
}

}  // namespace swf
