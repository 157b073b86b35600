/*
 * Serialises test movies: BitWriter packs bit fields most significant bit first into a byte
 * vector, WriteRect and EncodeTag build the RECT record and tag headers on top of it, and
 * SwfWriter collects encoded tags and lays out the whole file. Build writes the stage rect, frame
 * rate and frame count through a fresh BitWriter and appends the stored tag bytes. It then
 * prefixes signature, version and length, and compresses everything after those eight bytes with
 * zlib or LZMA as chosen. WriteFile and ReadFile move the finished bytes to and from disk.
 */
#include "tests/support/swf_writer.h"

#include <lzma.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

void BitWriter::WriteUnsigned(std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    // A new zero byte is started whenever the previous one is full, so each set bit is OR'd into
    // data_.back(); bitCount_ wraps to 0 after the eighth bit.
    if (bitCount_ == 0) data_.push_back(0);
    if ((value >> i) & 1u) data_.back() |= static_cast<std::uint8_t>(0x80u >> bitCount_);
    bitCount_ = (bitCount_ + 1) % 8;
  }
}

void BitWriter::WriteSigned(std::int32_t value, int bits) {
  // The two's complement is masked to the low `bits` bits, so WriteSigned(-1, 3) writes 111; the
  // 32-bit case avoids shifting 1u by 32.
  WriteUnsigned(static_cast<std::uint32_t>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u)), bits);
}

// Only resets the counter: the next bit write or byte push starts a fresh byte, so the unused low
// bits of a partial byte stay zero.
void BitWriter::Align() { bitCount_ = 0; }

void BitWriter::WriteU8(std::uint8_t value) {
  Align();
  data_.push_back(value);
}

void BitWriter::WriteU16(std::uint16_t value) {
  // Multi-byte integers are little-endian and always byte-aligned, because each byte goes through
  // WriteU8.
  WriteU8(static_cast<std::uint8_t>(value & 0xFF));
  WriteU8(static_cast<std::uint8_t>(value >> 8));
}

void BitWriter::WriteU32(std::uint32_t value) {
  WriteU16(static_cast<std::uint16_t>(value & 0xFFFF));
  WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void BitWriter::WriteBytes(const Bytes& bytes) {
  Align();
  data_.insert(data_.end(), bytes.begin(), bytes.end());
}

const Bytes& BitWriter::Data() {
  Align();
  return data_;
}

int BitWriter::SignedBits(std::int32_t value) {
  std::int64_t v = value;
  // Grows until the value fits in [-2^(bits-1), 2^(bits-1)): 0 and -1 need 1 bit, 5 needs 4 (range
  // -8..7), 11000 needs 15; int64 keeps the bounds from overflowing at 32 bits.
  int bits = 1;
  while (v < -(std::int64_t{1} << (bits - 1)) || v >= (std::int64_t{1} << (bits - 1))) ++bits;
  return bits;
}

int BitWriter::UnsignedBits(std::uint32_t value) {
  // 0 needs 0 bits and 5 (binary 101) needs 3.
  int bits = 0;
  while (bits < 32 && (std::uint64_t{value} >> bits) != 0) ++bits;
  return bits;
}

void WriteRect(BitWriter& out, const Rect& rect, int forcedBits) {
  int bits = forcedBits;
  // Zero coordinates are skipped, so an all-zero rect gets Nbits 0 and fills one byte; otherwise
  // the widest coordinate decides, e.g. {0, 11000, 0, 8000} gives 15 bits, 5 + 60 bits, 9 bytes
  // after Align.
  if (bits < 0) {
    bits = 0;
    for (std::int32_t v : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) {
      if (v != 0) bits = std::max(bits, BitWriter::SignedBits(v));
    }
  }
  out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
  for (std::int32_t v : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) out.WriteSigned(v, bits);
  out.Align();
}

Bytes EncodeTag(int code, const Bytes& body, bool forceLongHeader) {
  Bytes out;
  // 63 in the six-bit length field is the long-header marker, so bodies of 63 bytes or more must
  // carry the 32-bit length that follows.
  const bool longHeader = forceLongHeader || body.size() >= 63;
  // Code in the upper ten bits, length or 0x3F in the lower six, stored little-endian: code 9 with
  // a 3-byte body gives 0x0243, bytes 43 02.
  const std::uint16_t head = static_cast<std::uint16_t>((code << 6) | (longHeader ? 0x3F : body.size()));
  out.push_back(static_cast<std::uint8_t>(head & 0xFF));
  out.push_back(static_cast<std::uint8_t>(head >> 8));
  if (longHeader) {
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void SwfWriter::AddTag(int code, const Bytes& body, bool forceLongHeader) {
  const Bytes tag = EncodeTag(code, body, forceLongHeader);
  tags_.insert(tags_.end(), tag.begin(), tag.end());
  // Counts code-1 tags whether added through ShowFrame or AddTag directly; Build uses the count
  // when frameCount is -1.
  if (code == 1) ++showFrames_;
}

namespace {

Bytes ZlibCompress(const Bytes& data) {
  // compressBound gives zlib's worst-case output size; compress2 then shrinks size to the bytes
  // actually written.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  out.resize(size);
  return out;
}

// SWF's LZMA form: 4-byte compressed length, 5 property bytes, raw LZMA1
// data (the .lzma "alone" header without its 8-byte size field).
Bytes LzmaCompress(const Bytes& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) throw std::runtime_error("lzma encoder init failed");
  // One fixed output buffer and a single LZMA_FINISH call; any result other than LZMA_STREAM_END
  // is treated as failure.
  Bytes alone(data.size() + data.size() / 2 + 1024);
  stream.next_in = data.data();
  stream.avail_in = data.size();
  stream.next_out = alone.data();
  stream.avail_out = alone.size();
  lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  if (ret != LZMA_STREAM_END) {
    lzma_end(&stream);
    throw std::runtime_error("lzma compression failed");
  }
  alone.resize(stream.total_out);
  lzma_end(&stream);
  // alone = 5 property bytes, 8 size bytes, data.
  Bytes out;
  // The stored length counts only the compressed data, not the 5 property bytes or the dropped
  // 8-byte size field.
  const auto packed = static_cast<std::uint32_t>(alone.size() - 13);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
  out.insert(out.end(), alone.begin(), alone.begin() + 5);
  out.insert(out.end(), alone.begin() + 13, alone.end());
  return out;
}

}  // namespace

Bytes SwfWriter::Build() const {
  BitWriter head;
  WriteRect(head, stage, rectBits);
  head.WriteU8(frameRateFraction);
  head.WriteU8(frameRate);
  head.WriteU16(static_cast<std::uint16_t>(frameCount >= 0 ? frameCount : showFrames_));
  Bytes body = head.Data();
  body.insert(body.end(), tags_.begin(), tags_.end());

  // The default is the uncompressed size, 8 prefix bytes plus the body, even when the stored body
  // is compressed.
  const std::uint32_t length = lengthOverride >= 0 ? static_cast<std::uint32_t>(lengthOverride)
                                                   : static_cast<std::uint32_t>(8 + body.size());
  Bytes file;
  switch (compression) {
    case Compression::kNone: file = {'F', 'W', 'S'}; break;
    case Compression::kZlib: file = {'C', 'W', 'S'}; break;
    case Compression::kLzma: file = {'Z', 'W', 'S'}; break;
  }
  file.push_back(version);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  // Only the body after the 8-byte prefix is compressed.
  const Bytes stored = compression == Compression::kNone   ? body
                       : compression == Compression::kZlib ? ZlibCompress(body)
                                                           : LzmaCompress(body);
  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a file that failed to open also throws here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the whole file in binary mode into one byte vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
