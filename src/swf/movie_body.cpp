#include "swf/movie_body.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace swf {

namespace {

// Compressed input is pulled in pieces: small ones when only a movie's head
// is wanted, larger ones for whole bodies.
std::size_t InputChunkFor(std::size_t limit) { return limit <= 64 * 1024 ? 4096 : 256 * 1024; }

// Output room is added in steps, so that a body never takes much more
// memory than it holds.
constexpr std::size_t kOutputStep = 256 * 1024;

// Pulls input and hands out room for output, for one decompressor.
class Pipe {
 public:
  Pipe(ByteSource& source, std::size_t limit, std::vector<std::uint8_t>& out)
      : source_(source), limit_(limit), out_(out), input_(InputChunkFor(limit)), start_(out.size()) {}
  ~Pipe() { out_.resize(start_ + produced_); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Refills the input when it is used up; false once the source is empty.
  bool Refill(const std::uint8_t*& next, std::size_t& available) {
    if (available > 0) return true;
    available = source_.Read(input_.data(), input_.size());
    next = input_.data();
    return available > 0;
  }
  bool Full() const { return produced_ >= limit_; }
  // Room for the next output, at most up to the limit, and within the
  // room the caller reserved while there is some (a step past it would
  // move the body to a doubled allocation).
  std::uint8_t* Room(std::size_t& size) {
    if (out_.size() - start_ == produced_) {
      std::size_t end = start_ + std::min(limit_, produced_ + kOutputStep);
      if (out_.capacity() > out_.size()) end = std::min(end, out_.capacity());
      out_.resize(end);
    }
    size = out_.size() - start_ - produced_;
    return out_.data() + start_ + produced_;
  }
  void Produced(std::size_t count) { produced_ += count; }

 private:
  ByteSource& source_;
  std::size_t limit_;
  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> input_;
  std::size_t start_;
  std::size_t produced_ = 0;
};

constexpr const char* kNoProgress = "the decompressor makes no progress";

BodyResult Damaged(std::string detail) { return {BodyEnd::kDamaged, std::move(detail)}; }

BodyResult CopyPlain(ByteSource& source, std::size_t limit, std::vector<std::uint8_t>& out) {
  Pipe pipe(source, limit, out);
  while (!pipe.Full()) {
    std::size_t room = 0;
    std::uint8_t* at = pipe.Room(room);
    const std::size_t got = source.Read(at, room);
    pipe.Produced(got);
    if (got < room) return {BodyEnd::kComplete, {}};
  }
  // Exactly at the limit: complete when nothing follows.
  std::uint8_t probe = 0;
  return {source.Read(&probe, 1) == 0 ? BodyEnd::kComplete : BodyEnd::kLimit, {}};
}

// What one call of a decompressor did.
struct Step {
  std::size_t used = 0, produced = 0;
  bool ended = false;  // the stream's end was reached
  std::string damage;  // set when the decompressor refused the data
};

// Feeds `decode` input and output room until the output is full, the
// stream ends, the input runs out or the data is refused. `decode(next,
// available, out, room)` runs the decompressor once.
template <typename Decode>
BodyResult Pump(Pipe& pipe, Decode decode) {
  const std::uint8_t* next = nullptr;
  std::size_t available = 0;
  while (!pipe.Full()) {
    const bool inputLeft = pipe.Refill(next, available);
    std::size_t room = 0;
    std::uint8_t* out = pipe.Room(room);
    const Step step = decode(next, available, out, room);
    next += step.used;
    available -= step.used;
    pipe.Produced(step.produced);
    if (step.ended) return {BodyEnd::kComplete, {}};
    if (!step.damage.empty()) return Damaged(step.damage);
    // No progress: the input ran out, or the decompressor is stuck.
    if (step.produced == 0 && step.used == 0 && inputLeft) return Damaged(kNoProgress);
    if (step.produced == 0 && !inputLeft) return {BodyEnd::kCutShort, {}};
  }
  return {BodyEnd::kLimit, {}};
}

BodyResult InflateZlib(ByteSource& source, std::size_t limit, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Damaged("zlib could not be initialised");
  Pipe pipe(source, limit, out);
  const BodyResult result = Pump(pipe, [&stream](const std::uint8_t* next, std::size_t available, std::uint8_t* out,
                                                 std::size_t room) {
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(available, 0xFFFFFFFFu));
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 0xFFFFFFFFu));
    const uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    Step step;
    step.used = inBefore - stream.avail_in;
    step.produced = outBefore - stream.avail_out;
    step.ended = status == Z_STREAM_END;
    if (status == Z_NEED_DICT) step.damage = "the zlib body needs a preset dictionary";
    else if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
      step.damage = stream.msg ? stream.msg : "invalid zlib data";
    return step;
  });
  inflateEnd(&stream);
  return result;
}

// The body: 4-byte compressed length (not needed to decode), 5 bytes of
// LZMA properties, then raw LZMA data with or without an end marker.
BodyResult DecodeLzma(ByteSource& source, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::array<std::uint8_t, 9> head{};
  if (source.Read(head.data(), head.size()) < head.size()) return Damaged("the LZMA body is shorter than its properties");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, head.data() + 4, 5) != LZMA_OK)
    return Damaged("invalid LZMA properties");
  // The properties carry the encoder's dictionary size (up to 4 GiB), which
  // the decoder would allocate up front.
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  const std::size_t largest = std::max<std::size_t>(LZMA_DICT_SIZE_MIN, std::min<std::size_t>(limit, UINT32_MAX));
  options->dict_size = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(options->dict_size, LZMA_DICT_SIZE_MIN, largest));
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&stream, filters);
  std::free(filters[0].options);
  if (init != LZMA_OK) return Damaged("LZMA could not be initialised");

  Pipe pipe(source, limit, out);
  const BodyResult result = Pump(pipe, [&stream](const std::uint8_t* next, std::size_t available, std::uint8_t* out,
                                                 std::size_t room) {
    stream.next_in = next;
    stream.avail_in = available;
    stream.next_out = out;
    stream.avail_out = room;
    const lzma_ret status = lzma_code(&stream, LZMA_RUN);
    Step step;
    step.used = available - stream.avail_in;
    step.produced = room - stream.avail_out;
    step.ended = status == LZMA_STREAM_END;
    if (status == LZMA_DATA_ERROR) step.damage = "invalid LZMA data";
    else if (status == LZMA_MEM_ERROR) step.damage = "out of memory while decoding LZMA data";
    else if (status != LZMA_OK && status != LZMA_BUF_ERROR && status != LZMA_STREAM_END)
      step.damage = "LZMA decoding failed";
    return step;
  });
  lzma_end(&stream);
  return result;
}

}  // namespace

Compression CompressionOfSignature(char first) {
  if (first == 'C') return Compression::kZlib;
  if (first == 'Z') return Compression::kLzma;
  return Compression::kNone;
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t count = std::min(size, data_.size() - position_);
  if (count > 0) std::memcpy(buffer, data_.data() + position_, count);
  position_ += count;
  return count;
}

BodyResult DecompressBody(Compression compression, ByteSource& source, std::size_t limit,
                          std::vector<std::uint8_t>& out) {
  switch (compression) {
    case Compression::kZlib:
      return InflateZlib(source, limit, out);
    case Compression::kLzma:
      return DecodeLzma(source, limit, out);
    case Compression::kNone:
      break;
  }
  return CopyPlain(source, limit, out);
}

}  // namespace swf
