#include "pdf/base/filters.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace pdf {
namespace {

constexpr std::size_t kStoredBlockMax = 65535;
constexpr std::size_t kEncodeGrowStep = 256;

// zlib counts in unsigned int; larger buffers are fed in pieces.
uInt ChunkSize(std::size_t available) {
  return static_cast<uInt>(std::min<std::size_t>(available, UINT_MAX));
}

// Deflates the whole input in zlib format. The output buffer starts a little
// above the input size and grows in fixed steps; it is trimmed once at the end.
std::string Deflate(std::string_view data, int level) {
  if (data.empty()) return {};
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return {};

  const std::size_t n = data.size();
  std::string out((n + n / 10 + 267) / kEncodeGrowStep * kEncodeGrowStep, '\0');
  std::size_t produced = 0;
  auto* in = reinterpret_cast<const Bytef*>(data.data());
  std::size_t unread = n;
  bool failed = false;
  for (;;) {
    if (zs.avail_in == 0 && unread > 0) {
      zs.next_in = const_cast<Bytef*>(in + (n - unread));
      zs.avail_in = ChunkSize(unread);
      unread -= zs.avail_in;
    }
    if (produced == out.size()) out.resize(out.size() + kEncodeGrowStep);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = ChunkSize(out.size() - produced);
    const uInt before = zs.avail_out;
    const int rc = deflate(&zs, unread == 0 ? Z_FINISH : Z_NO_FLUSH);
    produced += before - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc < 0) {
      failed = true;
      break;
    }
  }
  deflateEnd(&zs);
  if (failed) return {};
  out.resize(produced);
  return out;
}

void AppendLittleEndian16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The largest buffer a decoder may hold: one byte past the limit, so that
// reaching it proves the limit was exceeded.
std::size_t DetectionCap(std::size_t limit) { return limit == SIZE_MAX ? limit : limit + 1; }

}  // namespace

std::string FlateEncode(std::string_view data) { return Deflate(data, Z_DEFAULT_COMPRESSION); }

std::string FlateStore(std::string_view data) {
  if (data.empty()) return {};
  if (data.size() > kStoredBlockMax) return Deflate(data, Z_NO_COMPRESSION);
  const auto length = static_cast<unsigned>(data.size());
  std::string out;
  out.reserve(data.size() + 11);
  out += "\x78\x01";
  out.push_back('\x01');  // final stored block
  AppendLittleEndian16(out, length);
  AppendLittleEndian16(out, ~length & 0xFFFF);
  out.append(data);
  const uLong checksum =
      adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  AppendBigEndian32(out, static_cast<std::uint32_t>(checksum));
  return out;
}

namespace {

// Inflates `data` into at most `cap` bytes. `filled` reports that the
// output reached `cap` with the stream not yet at its end; a stream that is
// cut short or damaged ends the output where the damage begins. False when
// the data is not zlib at all or zlib itself fails.
bool InflateUpTo(std::string_view data, std::size_t cap, std::string& out, bool& filled) {
  out.clear();
  filled = false;
  if (data.empty()) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;

  // Growth step: the input size rounded up to 256, at least 8192.
  std::size_t step = (data.size() + 255) / 256 * 256;
  if (step < 7937) step = 8192;

  std::size_t produced = 0;
  auto* in = reinterpret_cast<const Bytef*>(data.data());
  std::size_t unread = data.size();
  bool failed = false;
  for (;;) {
    if (zs.avail_in == 0 && unread > 0) {
      zs.next_in = const_cast<Bytef*>(in + (data.size() - unread));
      zs.avail_in = ChunkSize(unread);
      unread -= zs.avail_in;
    }
    if (produced == out.size()) {
      if (out.size() >= cap) {
        filled = true;
        break;
      }
      out.resize(out.size() + std::min(step, cap - out.size()));
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = ChunkSize(out.size() - produced);
    const uInt before = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    produced += before - zs.avail_out;
    if (rc == Z_STREAM_END || rc == Z_NEED_DICT || rc == Z_DATA_ERROR) break;
    const bool inputUsedUp = zs.avail_in == 0 && unread == 0;
    if (rc == Z_OK || rc == Z_BUF_ERROR) {
      if (inputUsedUp && zs.avail_out != 0) break;  // cut short: keep what came out
      continue;
    }
    failed = true;  // Z_MEM_ERROR, Z_STREAM_ERROR
    break;
  }
  inflateEnd(&zs);
  out.resize(failed ? 0 : produced);
  return !failed;
}

}  // namespace

std::string FlateDecodeData(std::string_view data, std::size_t limit) {
  std::string out;
  bool filled = false;
  // One byte past the limit proves that the limit was exceeded.
  if (!InflateUpTo(data, DetectionCap(limit), out, filled) || filled || out.size() > limit) return {};
  return out;
}

std::string FlateDecodePrefix(std::string_view data, std::size_t count) {
  std::string out;
  bool filled = false;
  InflateUpTo(data, count, out, filled);
  return out;
}

namespace {

// Reads codes of a given width from a byte string, most significant bit first.
class MsbBitReader {
 public:
  explicit MsbBitReader(std::string_view data) : data_(data) {}

  // False when fewer than `width` bits remain.
  bool Read(int width, unsigned& code) {
    while (bitCount_ < width) {
      if (next_ >= data_.size()) return false;
      buffer_ = (buffer_ << 8) | static_cast<unsigned char>(data_[next_++]);
      bitCount_ += 8;
    }
    bitCount_ -= width;
    code = (buffer_ >> bitCount_) & ((1u << width) - 1);
    return true;
  }

 private:
  std::string_view data_;
  std::size_t next_ = 0;
  std::uint32_t buffer_ = 0;
  int bitCount_ = 0;
};

// The LZW string table. Each entry is its prefix entry plus one byte, so a
// string is written back to front by following the prefixes.
class LzwTable {
 public:
  static constexpr unsigned kClear = 256;
  static constexpr unsigned kEnd = 257;
  static constexpr unsigned kFirstFree = 258;
  static constexpr unsigned kSize = 4096;

  LzwTable() {
    for (unsigned i = 0; i < 256; ++i) entries_[i] = {0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 1};
  }

  void Reset() { next_ = kFirstFree; }
  unsigned Next() const { return next_; }
  bool Full() const { return next_ >= kSize; }
  bool Known(unsigned code) const { return code < 256 || (code >= kFirstFree && code < next_); }
  std::uint8_t First(unsigned code) const { return entries_[code].first; }
  std::size_t Length(unsigned code) const { return entries_[code].length; }

  void Add(unsigned prefix, std::uint8_t last) {
    if (Full()) return;
    const Entry& p = entries_[prefix];
    entries_[next_++] = {static_cast<std::uint16_t>(prefix), last, p.first, static_cast<std::uint16_t>(p.length + 1)};
  }

  // Writes the string of `code` at the end of `out`.
  void Append(unsigned code, std::string& out) const {
    const std::size_t length = entries_[code].length;
    out.resize(out.size() + length);
    std::size_t pos = out.size();
    for (std::size_t i = 0; i < length; ++i) {
      out[--pos] = static_cast<char>(entries_[code].last);
      code = entries_[code].prefix;
    }
  }

 private:
  struct Entry {
    std::uint16_t prefix;
    std::uint8_t last;
    std::uint8_t first;
    std::uint16_t length;
  };
  std::array<Entry, kSize> entries_{};
  unsigned next_ = kFirstFree;
};

}  // namespace

std::string LZWDecodeData(std::string_view data, int earlyChange, std::size_t limit) {
  // Only the value 1 asks for the early change; any other number turns it off.
  const unsigned early = earlyChange == 1 ? 1 : 0;
  auto table = std::make_unique<LzwTable>();
  MsbBitReader reader(data);
  std::string out;
  int width = 9;
  bool havePrevious = false;
  unsigned previous = 0;
  unsigned code = 0;
  while (reader.Read(width, code)) {
    if (code == LzwTable::kClear) {
      table->Reset();
      width = 9;
      havePrevious = false;
      continue;
    }
    if (code == LzwTable::kEnd) break;
    std::size_t length = 0;
    if (table->Known(code)) {
      length = table->Length(code);
    } else if (havePrevious && code == table->Next() && !table->Full()) {
      length = table->Length(previous) + 1;  // the string being defined right now
    } else {
      return {};  // a code that names nothing: corrupt data
    }
    if (length > limit || out.size() > limit - length) return {};
    if (table->Known(code)) {
      if (havePrevious) table->Add(previous, table->First(code));
      table->Append(code, out);
    } else {
      table->Add(previous, table->First(previous));
      table->Append(code, out);
    }
    havePrevious = true;
    previous = code;
    if (width < 12 && table->Next() + early >= (1u << width)) ++width;
  }
  return out;
}

namespace {

bool CheckedMultiply(std::uint64_t a, std::uint64_t b, std::uint64_t& result) {
  return !__builtin_mul_overflow(a, b, &result);
}

std::uint8_t Paeth(int left, int above, int upperLeft) {
  const int p = left + above - upperLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - above);
  const int pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(above);
  return static_cast<std::uint8_t>(upperLeft);
}

// Undoes one PNG-filtered row in place; `prior` is the decoded row above
// (zeros for the first row).
void UnfilterPngRow(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t length, std::size_t bpp) {
  switch (type) {
    case 1:
      for (std::size_t i = bpp; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + ((left + prior[i]) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upperLeft = i >= bpp ? prior[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, prior[i], upperLeft));
      }
      break;
    default:
      break;  // type 0, and unknown types, leave the row as it is
  }
}

// Sample j of a row of `bits`-bit samples packed most significant bit first.
unsigned GetSample(const std::uint8_t* row, std::size_t j, int bits) {
  const std::size_t bit = j * bits;
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetSample(std::uint8_t* row, std::size_t j, int bits, unsigned value) {
  const std::size_t bit = j * bits;
  const int shift = 8 - bits - static_cast<int>(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// Undoes TIFF predictor 2 on one row: each sample was stored as the
// difference to the same colour's sample of the pixel before.
void UndoTiffRow(std::uint8_t* row, std::size_t samples, std::size_t colors, int bits) {
  switch (bits) {
    case 8:
      for (std::size_t j = colors; j < samples; ++j) row[j] = static_cast<std::uint8_t>(row[j] + row[j - colors]);
      break;
    case 16:
      for (std::size_t j = colors; j < samples; ++j) {
        const unsigned value = ((row[2 * j] << 8) | row[2 * j + 1]) + ((row[2 * (j - colors)] << 8) | row[2 * (j - colors) + 1]);
        row[2 * j] = static_cast<std::uint8_t>(value >> 8);
        row[2 * j + 1] = static_cast<std::uint8_t>(value);
      }
      break;
    default:  // 1, 2 or 4
      for (std::size_t j = colors; j < samples; ++j) {
        SetSample(row, j, bits, GetSample(row, j, bits) + GetSample(row, j - colors, bits));
      }
      break;
  }
}

}  // namespace

std::string UndoPredictor(std::string_view data, const DecodeParams& params, std::size_t limit) {
  const int predictor = params.Predictor;
  if (params.Colors <= 0 || params.BitsPerComponent <= 0 || params.Columns <= 0) return {};
  const auto colors = static_cast<std::uint64_t>(params.Colors);
  const auto bits = static_cast<std::uint64_t>(params.BitsPerComponent);
  const auto columns = static_cast<std::uint64_t>(params.Columns);

  std::uint64_t bitsPerPixel = 0;
  std::uint64_t bitsPerRow = 0;
  if (!CheckedMultiply(colors, bits, bitsPerPixel) || !CheckedMultiply(bitsPerPixel, columns, bitsPerRow)) return {};
  const std::uint64_t rowBytes = bitsPerRow / 8 + (bitsPerRow % 8 != 0);
  const bool png = predictor >= 10;
  const bool tiff = predictor == 2;
  if (tiff && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return {};
  // Bytes per complete pixel, rounded up: the distance PNG's Sub, Average and
  // Paeth filters look back.
  const std::uint64_t bpp = std::max<std::uint64_t>(1, (bitsPerPixel + 7) / 8);

  const std::uint64_t stride = rowBytes + (png ? 1 : 0);
  if (data.empty()) return {};
  const std::uint64_t rows = (data.size() + stride - 1) / stride;
  std::uint64_t outSize = 0;
  if (!CheckedMultiply(rows, rowBytes, outSize) || outSize > limit) return {};

  std::string out(static_cast<std::size_t>(outSize), '\0');
  auto* target = reinterpret_cast<std::uint8_t*>(out.data());
  const std::vector<std::uint8_t> zeros(png ? static_cast<std::size_t>(rowBytes) : 0, 0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::size_t start = static_cast<std::size_t>(r * stride);
    const std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(stride), data.size() - start);
    std::string_view source = data.substr(start, available);
    int filterType = 0;
    if (png) {
      filterType = static_cast<unsigned char>(source[0]);
      source.remove_prefix(1);
    }
    std::uint8_t* row = target + r * rowBytes;
    std::copy(source.begin(), source.end(), row);  // the rest of a short row stays zero
    if (png) {
      const std::uint8_t* prior = r == 0 ? zeros.data() : row - rowBytes;
      UnfilterPngRow(filterType, row, prior, static_cast<std::size_t>(rowBytes), static_cast<std::size_t>(bpp));
    } else if (tiff) {
      UndoTiffRow(row, static_cast<std::size_t>(colors * columns), static_cast<std::size_t>(colors), static_cast<int>(bits));
    }
  }
  return out;
}

std::string RunLengthDecodeData(std::string_view data, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < data.size()) {
    const unsigned length = static_cast<unsigned char>(data[i++]);
    if (length == 128) break;
    if (length < 128) {
      const std::size_t count = std::min<std::size_t>(length + 1, data.size() - i);
      if (out.size() + count > limit) return {};
      out.append(data.substr(i, count));
      i += count;
    } else {
      if (i >= data.size()) break;
      const std::size_t count = 257 - length;
      if (out.size() + count > limit) return {};
      out.append(count, data[i++]);
    }
  }
  return out;
}

namespace {

// Appends the bytes of one base-85 group of `count` digits (a shorter final
// group is completed with "u" and gives count - 1 bytes).
void AppendBase85Group(const char* digits, std::size_t count, std::string& out) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < 5; ++k) value = value * 85 + static_cast<unsigned>((k < count ? digits[k] : 'u') - '!');
  if (value > 0xFFFFFFFFull) value = 0;
  const std::size_t bytes = count == 5 ? 4 : count - 1;
  for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (24 - 8 * k)) & 0xFF));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ASCII85DecodeData(std::string_view data, std::size_t limit) {
  const std::size_t marker = data.find("~>");
  if (marker == std::string_view::npos) return {};
  std::string out;
  char group[5];
  std::size_t count = 0;
  auto addDigit = [&](char c) {
    group[count++] = c;
    if (count == 5) {
      AppendBase85Group(group, 5, out);
      count = 0;
    }
  };
  for (std::size_t i = 0; i < marker; ++i) {
    const char c = data[i];
    if (c >= '!' && c <= 'u') {
      addDigit(c);
    } else if (c == 'z') {
      for (int k = 0; k < 5; ++k) addDigit('!');
    }
    if (out.size() > limit) return {};
  }
  if (count > 0) AppendBase85Group(group, count, out);
  if (out.size() > limit) return {};
  return out;
}

std::string ASCIIHexDecodeData(std::string_view data, std::size_t limit) {
  std::string out;
  int high = 0;
  bool haveHigh = false;
  auto addDigit = [&](char digit) {
    if (!haveHigh) {
      high = HexValue(digit);
      haveHigh = true;
      return;
    }
    const int low = HexValue(digit);
    out.push_back(high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low));
    haveHigh = false;
  };
  for (const char c : data) {
    if (c == '>') break;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      addDigit(c);
    } else if (c >= 'a' && c <= 'z') {
      addDigit(static_cast<char>(c - 'a' + 'A'));
    }
    if (out.size() > limit) return {};
  }
  if (haveHigh) addDigit('0');
  if (out.size() > limit) return {};
  return out;
}

}  // namespace pdf
