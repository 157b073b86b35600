#pragma once

// The body of a SWF file: everything after its 8-byte head, stored plain
// ("FWS"), zlib-compressed ("CWS") or LZMA-compressed ("ZWS"). This is the
// one place where movie bodies are decompressed; the header reader, the
// engine and the command line all read them through it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

// The largest decompressed movie body anything here accepts (the file
// itself cannot usefully be larger either). Larger movies are refused.
inline constexpr std::size_t kMaxMovieBytes = std::size_t{256} << 20;

// Signature, version and declared file length.
inline constexpr std::size_t kFileHeadSize = 8;

enum class Compression { kNone, kZlib, kLzma };

// What the first letter of a signature says about the body: 'C' zlib,
// 'Z' LZMA, anything else stored plain.
Compression CompressionOfSignature(char first);

// Bytes of a file after its head, read front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; fewer only at the end of the data. May throw.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// How the decompression of a body stopped.
enum class BodyEnd {
  kComplete,  // the compressed stream ended (plain bodies: all bytes taken)
  kLimit,     // the output reached the limit it was given
  kCutShort,  // the input ran out before the stream ended
  kDamaged,   // the decompressor refused the data; `detail` says why
};

struct BodyResult {
  BodyEnd end = BodyEnd::kComplete;
  std::string detail;  // the decompressor's reason, for kDamaged
};

// Appends the decompressed body read from `source` to `out`, stopping once
// `out` holds `limit` bytes. What was decompressed before damage or a cut
// is kept. LZMA bodies begin with their compressed length and 5 bytes of
// properties; the dictionary they ask for is never larger than `limit`
// (no match can reach further back than the output is long).
BodyResult DecompressBody(Compression compression, ByteSource& source, std::size_t limit,
                          std::vector<std::uint8_t>& out);

}  // namespace swf
