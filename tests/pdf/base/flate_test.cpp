/*
 * Tests the Flate encoder, the stored-block writer and both decoders, using zlib's one-shot
 * compress2 and uncompress as an independent reference. FlateEncode must match compress2 byte for
 * byte and round-trip. FlateStore output must inflate under zlib with the stored-block sizes
 * deflate defines. The decoders are fed empty, foreign, cut, damaged and oversized streams, and
 * all inputs come from fixed-seed generators, so every run sees the same bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "pdf/base/filters.h"
#include "tests/support/byte_string.h"

namespace pdf {
namespace {

using testsupport::ByteString;

// Seeding mt19937 with the given seed makes the bytes repeat from run to run; each byte is the low
// 8 bits of one draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// Text with enough repetition to compress well but not trivially.
std::string Prose(std::size_t n) {
  static const char* words[] = {"frame ", "stage ", "movie ", "page ", "0.5 0 0 0.5 cm ", "q ", "Q\n"};
  std::string out;
  // The fixed seed of 7 picks the same word sequence on every call, so compressed sizes and cut
  // points stay stable.
  std::mt19937 random(7);
  while (out.size() < n) out += words[random() % 7];
  // Trims a partly appended last word so the length is exactly n.
  out.resize(n);
  return out;
}

// Decompression by zlib itself, independent of the code under test.
std::string ZlibUncompress(const std::string& data, std::size_t expected) {
  // One spare byte past the expected size: a stream that inflates to more than expected either
  // comes back longer and fails the comparison, or makes uncompress report an error, which is
  // returned as a marker string.
  std::string out(expected + 1, '\0');
  uLongf length = static_cast<uLongf>(out.size());
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  if (rc != Z_OK) return "<zlib error " + std::to_string(rc) + ">";
  out.resize(length);
  return out;
}

std::string ZlibCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  // compressBound is zlib's worst-case output size for this input, so compress2 has room; the
  // string is shrunk afterwards to the bytes written.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  // This is EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level));
  out.resize(length);
  return out;
}

TEST(FlateEncode, AbcHasTheDefaultLevelHeaderAndInflates) {
  const std::string encoded = FlateEncode("abc");
  ASSERT_GE(encoded.size(), 2u);
  EXPECT_EQ(ByteString({0x78, 0x9C}), encoded.substr(0, 2));
  EXPECT_EQ("abc", ZlibUncompress(encoded, 3));
}

// Empty input yields no zlib header or checksum at all, from both the compressing and the storing
// encoder.
TEST(FlateEncode, EmptyInputGivesNoBytesAtAll) {
  EXPECT_EQ("", FlateEncode(""));
  EXPECT_EQ("", FlateStore(""));
}

struct Sample {
  const char* name;
  std::string data;
};

// The inputs reach different paths: a single byte, every byte value, random data that deflate
// enlarges, repetitive prose, and a zero run of 3 << 20 = 3,145,728 bytes.
std::vector<Sample> Samples() {
  return {
      {"one byte", "x"},
      {"all byte values", [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
         return s;
       }()},
      {"random, incompressible, grows on deflate", RandomBytes(100000, 1)},
      {"prose", Prose(300000)},
      {"long zero run", std::string(3 << 20, '\0')},
  };
}

// The encoder is zlib at its default level and window, so its bytes must be
// those of zlib's own one-shot compressor.
TEST(FlateEncode, MatchesZlibDefaultCompressionAndRoundTrips) {
  // Three checks per sample: exact byte equality with compress2 at the default level, zlib can
  // inflate the result, and the decoder under test gives the data back.
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    const std::string encoded = FlateEncode(sample.data);
    EXPECT_EQ(ZlibCompress(sample.data), encoded);
    EXPECT_EQ(sample.data, ZlibUncompress(encoded, sample.data.size()));
    EXPECT_EQ(sample.data, FlateDecodeData(encoded));
  }
}

TEST(FlateStore, ThreeBytesGiveTheExactStoredBlock) {
  EXPECT_EQ(ByteString({0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 0x61, 0x62, 0x63, 0x02, 0x4D, 0x01, 0x27}),
            FlateStore("abc"));
}

TEST(FlateStore, SizesAroundTheOneBlockBoundaryInflate) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{65534}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{200000}}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, static_cast<unsigned>(size));
    // For 200000 bytes the upper bound allows 200000 / 65535 + 1 = 4 block headers, 20 bytes, plus
    // 6 of framing.
    const std::string stored = FlateStore(data);
    EXPECT_EQ(ByteString({0x78, 0x01}), stored.substr(0, 2));
    // Stored blocks cost 5 bytes per 64 KiB block plus 6 of framing.
    EXPECT_LE(stored.size(), size + 6 + 5 * (size / 65535 + 1));
    // The lower bound is one stored block: 2 bytes of zlib header, 5 of block header and 4 of
    // Adler-32 trailer, 11 in all.
    EXPECT_GE(stored.size(), size + 11);
    EXPECT_EQ(data, ZlibUncompress(stored, size));
  }
}

TEST(FlateStore, OneBlockLayoutAtTheLargestSingleBlock) {
  const std::string data(65535, 'q');
  const std::string stored = FlateStore(data);
  // 65535 is the largest length one stored block can hold, so the output is exactly one block plus
  // the 11 framing bytes.
  ASSERT_EQ(65535u + 11, stored.size());
  EXPECT_EQ(ByteString({0x78, 0x01, 0x01, 0xFF, 0xFF, 0x00, 0x00}), stored.substr(0, 7));
}

TEST(FlateDecodeData, EdgeInputs) {
  const std::string abc = ZlibCompress("abc");
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Dropping the last 4 bytes removes the Adler-32 checksum, which the decoder tolerates; dropping
  // the first 2 removes the zlib header, which it requires.
  const Case cases[] = {
      {"empty", "", ""},
      {"not zlib at all", "hello world", ""},
      {"raw deflate without the zlib header", abc.substr(2), ""},
      {"header only", abc.substr(0, 2), ""},
      {"trailing bytes after the stream end are ignored", abc + "garbage", "abc"},
      {"a missing checksum still yields the data", abc.substr(0, abc.size() - 4), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, FlateDecodeData(c.input));
  }
}

TEST(FlateDecodeData, CutStreamReturnsWhatWasDecodedSoFar) {
  const std::string data = Prose(200000);
  const std::string encoded = ZlibCompress(data);
  // Cuts at a quarter, a half and 40 bytes from the end; each must yield a non-empty proper prefix
  // of the original, never wrong bytes.
  for (const std::size_t keep : {encoded.size() / 4, encoded.size() / 2, encoded.size() - 40}) {
    SCOPED_TRACE(keep);
    const std::string decoded = FlateDecodeData(encoded.substr(0, keep));
    EXPECT_GT(decoded.size(), 0u);
    EXPECT_LT(decoded.size(), data.size());
    EXPECT_EQ(data.substr(0, decoded.size()), decoded);
  }
}

TEST(FlateDecodeData, DamagedStreamYieldsTheGoodPart) {
  // Stored blocks make the damage position predictable: corrupt the header
  // of the second block, and the first block's bytes must come out whole.
  const std::string data = RandomBytes(100000, 3);
  std::string stored = FlateStore(data);
  // The offset skips the 2-byte zlib header and the first stored block, whose 5-byte header is
  // followed by 65535 data bytes, landing on the second block's header.
  const std::size_t secondBlock = 2 + 5 + 65535;
  stored[secondBlock + 1] ^= 0x55;  // LEN no longer matches NLEN
  EXPECT_EQ(data.substr(0, 65535), FlateDecodeData(stored));
}

TEST(FlateDecodeData, OutputLimit) {
  // 5 << 20 is 5,242,880 bytes. A limit equal to the size passes, while any smaller limit,
  // including 0, returns nothing at all rather than a prefix.
  const std::string data(5 << 20, 'z');
  const std::string encoded = ZlibCompress(data);
  EXPECT_EQ(data, FlateDecodeData(encoded, data.size()));
  EXPECT_EQ("", FlateDecodeData(encoded, data.size() - 1));
  EXPECT_EQ("", FlateDecodeData(encoded, 1000));
  EXPECT_EQ("", FlateDecodeData(encoded, 0));
}

// Unlike the limit of FlateDecodeData, the count here keeps the first bytes and drops the rest. A
// count past the end gives all the data, and a cut stream gives a correct but shorter prefix.
TEST(FlateDecodePrefix, KeepsTheFirstBytesOfALongerStream) {
  const std::string data = Prose(300000);
  const std::string encoded = ZlibCompress(data);
  EXPECT_EQ(data.substr(0, 1000), FlateDecodePrefix(encoded, 1000));
  EXPECT_EQ(data.substr(0, 123457), FlateDecodePrefix(encoded, 123457));
  EXPECT_EQ(data, FlateDecodePrefix(encoded, data.size() + 50));  // shorter stream: all of it
  EXPECT_EQ("", FlateDecodePrefix(encoded, 0));
  EXPECT_EQ("", FlateDecodePrefix("not zlib", 10));
  const std::string cut = FlateDecodePrefix(encoded.substr(0, encoded.size() / 2), data.size());
  EXPECT_GT(cut.size(), 0u);
  EXPECT_EQ(data.substr(0, cut.size()), cut);
}

}  // namespace
}  // namespace pdf
