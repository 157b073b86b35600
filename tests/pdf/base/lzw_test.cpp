#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "tests/support/byte_string.h"

namespace pdf {
namespace {

using testsupport::ByteString;

// A plain TIFF-style LZW encoder, written from the format's description
// independently of the decoder: codes of 9..12 bits, most significant bit
// first, clear (256) at the start and whenever the table fills, end (257)
// last. `early` 1 widens the codes one code before the table needs it.
class TestLzwEncoder {
 public:
  explicit TestLzwEncoder(int early) : early_(early) {}

  std::string Encode(const std::string& data) {
    Emit(256);
    Reset();
    std::string current;
    for (const char c : data) {
      const std::string extended = current + c;
      if (table_.count(extended)) {
        current = extended;
        continue;
      }
      Emit(table_.at(current));
      AddEntry(extended);
      current = std::string(1, c);
    }
    if (!current.empty()) {
      Emit(table_.at(current));
      // The decoder grows its table after this code as well.
      if (next_ < 4096) ++next_, Widen();
    }
    Emit(257);
    if (bitCount_ > 0) out_.push_back(static_cast<char>(buffer_ << (8 - bitCount_)));
    return out_;
  }

 private:
  void Reset() {
    table_.clear();
    for (int i = 0; i < 256; ++i) table_[std::string(1, static_cast<char>(i))] = i;
    next_ = 258;
    width_ = 9;
  }

  void AddEntry(const std::string& entry) {
    table_[entry] = next_++;
    if (next_ == 4096) {
      // The table is full: start over.
      Emit(256);
      Reset();
      return;
    }
    Widen();
  }

  // The decoder defines each entry one code later than the encoder, so it
  // widens when its own count, one less than ours, reaches the boundary.
  void Widen() {
    if (width_ < 12 && next_ - 1 + early_ >= (1 << width_)) ++width_;
  }

  void Emit(int code) {
    buffer_ = (buffer_ << width_) | static_cast<unsigned>(code);
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      bitCount_ -= 8;
      out_.push_back(static_cast<char>((buffer_ >> bitCount_) & 0xFF));
    }
  }

  int early_;
  std::map<std::string, int> table_;
  int next_ = 258;
  int width_ = 9;
  unsigned buffer_ = 0;
  int bitCount_ = 0;
  std::string out_;
};

TEST(LZWDecodeData, KnownEncodingFromTheFilterDefinition) {
  // "-----A---B": codes 256 45 258 258 65 259 66 257 in 9 bits.
  EXPECT_EQ("-----A---B", LZWDecodeData(ByteString({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), 1));
}

struct RoundTrip {
  const char* name;
  std::string data;
};

std::vector<RoundTrip> RoundTrips() {
  std::mt19937 random(11);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  std::string fewSymbols(60000, '\0');
  for (char& c : fewSymbols) c = "abcd"[random() % 4];
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  return {
      {"single byte", "A"},
      {"code defined by its own use (KwKwK)", "ABABABABABABAB"},
      {"every byte value", all},
      {"long run: widths 9 to 12", std::string(100000, 'x')},
      {"noise: table fills and clears several times", noise},
      {"few symbols: long strings", fewSymbols},
  };
}

TEST(LZWDecodeData, RoundTripsWithBothEarlyChangeSettings) {
  for (const int early : {0, 1}) {
    for (const RoundTrip& sample : RoundTrips()) {
      SCOPED_TRACE(std::string(sample.name) + ", EarlyChange " + std::to_string(early));
      const std::string encoded = TestLzwEncoder(early).Encode(sample.data);
      EXPECT_EQ(sample.data, LZWDecodeData(encoded, early));
    }
  }
}

TEST(LZWDecodeData, TheEarlyChangeSettingMatters) {
  // Past 511 entries the code widths differ, so decoding with the wrong
  // setting cannot give the data back.
  const std::string data = RoundTrips()[4].data;
  EXPECT_NE(data, LZWDecodeData(TestLzwEncoder(0).Encode(data), 1));
  EXPECT_NE(data, LZWDecodeData(TestLzwEncoder(1).Encode(data), 0));
  // Any number other than 1 turns the early change off.
  for (const int other : {2, -1, 100}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(data, LZWDecodeData(TestLzwEncoder(0).Encode(data), other));
  }
}

TEST(LZWDecodeData, DamagedAndEdgeInputs) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"only clear and end", ByteString({0x80, 0x40, 0x40}), ""},  // 256, 257
      // 65 then 300, a code the table does not have yet.
      {"code beyond the table", ByteString({0x20, 0xCB, 0x00}), ""},
      // 258 as the very first code: nothing to define it from.
      {"table code before any string", ByteString({0x81, 0x00}), ""},
      // 65 66 without an end code: the data simply stops.
      {"missing end code", ByteString({0x20, 0x90, 0x80}), "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, LZWDecodeData(c.input, 1));
  }
}

TEST(LZWDecodeData, OutputLimit) {
  const std::string data(50000, 'r');
  const std::string encoded = TestLzwEncoder(1).Encode(data);
  EXPECT_EQ(data, LZWDecodeData(encoded, 1, data.size()));
  EXPECT_EQ("", LZWDecodeData(encoded, 1, data.size() - 1));
}

}  // namespace
}  // namespace pdf
