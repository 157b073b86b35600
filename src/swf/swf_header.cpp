#include "swf/swf_header.h"

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace swf {

namespace {

using Window = std::array<std::uint8_t, kHeaderWindowSize>;

// The compressed body is read in pieces of this size: only the first 64
// inflated bytes matter, so reading the whole body would waste memory.
constexpr std::size_t kReadChunk = 4096;

// LZMA properties carry the encoder's dictionary size (up to 4 GiB), which
// the decoder would allocate up front. The head lies in the first 64 output
// bytes, where no match reaches further back than that, so a small
// dictionary decodes it exactly.
constexpr std::uint32_t kLzmaDictionaryLimit = 64 * 1024;

// Bytes of the file after its first eight, read front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; fewer only at the end of the data.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, data_.size() - position_);
    if (count > 0) std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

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

// Inflates the zlib body until the window is full or the input runs out.
void InflateZlib(ByteSource& source, Window& window) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw SwfInflateError("zlib could not be initialised");
  std::array<std::uint8_t, kReadChunk> input;
  stream.next_out = window.data();
  stream.avail_out = static_cast<uInt>(window.size());
  int result = Z_OK;
  while (stream.avail_out > 0) {
    if (stream.avail_in == 0) {
      const std::size_t got = source.Read(input.data(), input.size());
      if (got == 0) break;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) break;
  }
  std::string detail = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  if (result == Z_NEED_DICT) throw SwfInflateError("the zlib body needs a preset dictionary");
  if (result == Z_DATA_ERROR || result == Z_STREAM_ERROR || result == Z_MEM_ERROR) {
    throw SwfInflateError(detail.empty() ? "invalid zlib data" : detail);
  }
}

// The LZMA body: 4-byte compressed length (not needed to decode the head),
// 5 bytes of LZMA properties, then raw LZMA data without an end marker.
void InflateLzma(ByteSource& source, Window& window) {
  std::array<std::uint8_t, 9> head{};
  if (source.Read(head.data(), head.size()) < head.size()) {
    throw SwfInflateError("the LZMA body is shorter than its properties");
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, head.data() + 4, 5) != LZMA_OK) {
    throw SwfInflateError("invalid LZMA properties");
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  options->dict_size = std::clamp<std::uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN, kLzmaDictionaryLimit);

  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&stream, filters);
  std::free(filters[0].options);
  if (init != LZMA_OK) throw SwfInflateError("LZMA could not be initialised");

  std::array<std::uint8_t, kReadChunk> input;
  stream.next_out = window.data();
  stream.avail_out = window.size();
  lzma_ret result = LZMA_OK;
  while (stream.avail_out > 0) {
    if (stream.avail_in == 0) {
      const std::size_t got = source.Read(input.data(), input.size());
      if (got == 0) break;
      stream.next_in = input.data();
      stream.avail_in = got;
    }
    result = lzma_code(&stream, LZMA_RUN);
    if (result != LZMA_OK) break;
  }
  lzma_end(&stream);
  if (result == LZMA_DATA_ERROR) throw SwfInflateError("invalid LZMA data");
  if (result == LZMA_MEM_ERROR) throw SwfInflateError("out of memory while decoding LZMA data");
  if (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR) {
    throw SwfInflateError("LZMA decoding failed");
  }
}

std::int32_t SignExtend(std::uint32_t value, int bits) {
  if (bits <= 0 || bits >= 32) return static_cast<std::int32_t>(value);
  if (value & (std::uint32_t{1} << (bits - 1))) value |= ~((std::uint32_t{1} << bits) - 1);
  return static_cast<std::int32_t>(value);
}

void DecodeMovieHead(const Window& window, TSWFHeader& header) {
  const int nbits = static_cast<int>(ReadBits(window, 0, 5));
  int position = 5;
  for (std::int32_t* field : {&header.Xmin, &header.Xmax, &header.Ymin, &header.Ymax}) {
    *field = SignExtend(ReadBits(window, position, nbits), nbits);
    position += nbits;
  }
  const std::size_t k = static_cast<std::size_t>(position / 8 + (position % 8 > 0 ? 1 : 0));
  header.FrameRateFraction = window[k];
  header.FrameRate = window[k + 1];
  header.FrameCount = window[k + 2] + 256 * window[k + 3];
}

// Everything after the existence and open steps: `source` delivers the
// file's bytes from its start, `size` is the file's size.
SwfHeaderStatus ReadFromSource(ByteSource& source, std::uint64_t size, TSWFHeader& header) {
  if (size <= kMaxRefusedFileSize) return SwfHeaderStatus::kFileTooShort;
  std::array<std::uint8_t, 8> first{};
  source.Read(first.data(), first.size());
  std::memcpy(header.Signature, first.data(), 3);
  header.Version = first[3];
  header.FileLength = LittleEndian32(first.data() + 4);

  Window window{};
  if (SignatureIs(header, "CWS") && header.Version >= kMinZlibVersion) {
    InflateZlib(source, window);
  } else if (SignatureIs(header, "ZWS") && header.Version >= kMinLzmaVersion) {
    InflateLzma(source, window);
  } else {
    source.Read(window.data(), window.size());
    // Only the first two bytes decide: the third is not examined.
    if (header.Signature[0] != 'F' || header.Signature[1] != 'W') {
      if (SignatureIs(header, "CWS")) return SwfHeaderStatus::kCompressedVersionTooLow;
      if (SignatureIs(header, "ZWS")) return SwfHeaderStatus::kLzmaVersionTooLow;
      return SwfHeaderStatus::kNotSwf;
    }
  }
  DecodeMovieHead(window, header);
  return SwfHeaderStatus::kOk;
}

}  // namespace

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

SwfHeaderStatus ReadSwfHeaderStatus(const std::string& fileName, TSWFHeader& header) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return SwfHeaderStatus::kFileNotFound;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SwfFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  FileSource source(fd, fileName);
  struct stat opened {};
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
  return "unknown failure";
}

TSWFHeader LoadSwfHeader(const std::string& fileName) {
  TSWFHeader header;
  SwfHeaderStatus status;
  try {
    status = ReadSwfHeaderStatus(fileName, header);
  } catch (const SwfInflateError& error) {
    throw SwfHeaderError(fileName + ": damaged compressed body (" + error.what() + ": " + error.detail() + ")");
  } catch (const SwfFileError& error) {
    throw SwfHeaderError(error.what());
  }
  if (status != SwfHeaderStatus::kOk) throw SwfHeaderError(fileName + ": " + DescribeStatus(status));
  return header;
}

}  // namespace swf
