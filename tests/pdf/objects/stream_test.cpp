// Stream data: storing it (with /Length and /Filter kept in step) and
// undoing a /Filter chain.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/objects/pdf_structure.h"
#include "tests/support/pdf_object_text.h"

namespace pdf {
namespace {

using testsupport::PdfText;

// zlib's own one-shot decompression, as an outside check of what we store.
std::string Inflate(const std::string& data, std::size_t expectedSize) {
  // Sizes the output buffer to exactly the expected length, so zlib reports an error instead of
  // writing past it when the data inflates to more.
  std::string out(expectedSize, '\0');
  // Goes in as the buffer capacity and comes back as the number of bytes zlib actually wrote.
  uLongf size = static_cast<uLongf>(out.size());
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  // A failure comes back as text, so the caller's comparison fails and shows the zlib code instead
  // of stopping the test.
  if (rc != Z_OK) return "zlib error " + std::to_string(rc);
  // Trims to the length zlib produced, in case it was shorter than expected.
  out.resize(size);
  return out;
}

// Compresses at zlib's default level, the same form the stored-data test expects to find in a
// stream.
std::string Deflate(const std::string& data) {
  // compressBound is zlib's worst-case output size for this input, so compress always has enough
  // room.
  std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
  uLongf size = static_cast<uLongf>(out.size());
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  // Cuts the buffer back from the worst case to the real compressed length.
  out.resize(size);
  return out;
}

// Writes each byte as two uppercase hex digits, high half first, so 0x4A becomes "4A"; callers add
// the closing '>' that ASCIIHexDecode data ends with.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // The loop variable is unsigned char, so the shift cannot pull in sign bits and both indexes
    // stay within 0..15.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// With compression on, MakeStream stores zlib data, sets /Length to the stored size and puts
// /Filter after /Length.
TEST(StreamData, CompressedDataIsZlibAndFilterIsTheLastEntry) {
  TPDFStructure s;
  // The long run of 'x' makes the content very repetitive, so the stored bytes differ clearly from
  // the content.
  const std::string content = "0 0 m 612 792 l S\n" + std::string(500, 'x');
  TPDFStream* stream = s.MakeStream(content, true);
  const std::string& stored = stream->GetRawData();
  // Guards the two byte checks below from reading past a short result.
  ASSERT_GE(stored.size(), 2u);
  // 0x78 0x9C is the zlib header that compression at the default level writes.
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0x9C);
  // Checks the stored bytes with zlib itself rather than only with the stream's own decoder.
  EXPECT_EQ(Inflate(stored, content.size()), content);
  TPDFDictionary* d = stream->Dictionary();
  // The default of -1 makes a missing /Length fail the check instead of matching by accident.
  EXPECT_EQ(d->GetInteger("Length", -1), static_cast<int>(stored.size()));
  EXPECT_EQ(PdfText(d), "<<\n/Length " + std::to_string(stored.size()) + "\n/Filter /FlateDecode\n>>\n");
  // Decoding undoes the /FlateDecode filter and gives back exactly what was stored.
  EXPECT_EQ(stream->GetDecodedData(), content);
}

// Turning compression off removes /Filter and leaves the caller's own keys where they were;
// turning it on again appends /Filter after them.
TEST(StreamData, SwitchingCompressionOffRemovesTheFilter) {
  TPDFStructure s;
  TPDFStream* stream = s.MakeStream("abcabcabc", true);
  // A caller's key sits between /Length and /Filter, so the test shows that removing /Filter keeps
  // /LC in place.
  stream->Dictionary()->SetValue("LC", s.MakeName("Harn"));
  stream->SetData("plain", false);
  EXPECT_EQ(PdfText(stream), "<<\n/Length 5\n/LC /Harn\n>>\nstream\nplain\nendstream");
  // Compressing again puts /Filter back at the end.
  stream->SetData("abc", true);
  // The pairs are now /Length, /LC and /Filter, so /Filter is at index 2.
  EXPECT_EQ(stream->Dictionary()->PairAt(2).first->Text(), "Filter");
  EXPECT_EQ(stream->GetDecodedData(), "abc");
}

// Compressing nothing stores nothing, but /Filter /FlateDecode is still written and /Length is 0.
TEST(StreamData, EmptyDataStaysEmptyEvenCompressed) {
  TPDFStructure s;
  TPDFStream* stream = s.MakeStream("", true);
  EXPECT_EQ(stream->GetRawData(), "");
  EXPECT_EQ(PdfText(stream), "<<\n/Length 0\n/Filter /FlateDecode\n>>\nstream\n\nendstream");
}

// SetRawData updates the number object that already holds /Length and never moves the key, so keys
// added later stay after it.
TEST(StreamData, LengthKeepsItsNumberObjectAndPlace) {
  TPDFStructure s;
  TPDFStream* stream = s.MakeStream("", false);
  TPDFObject* length = stream->Dictionary()->GetValue("Length");
  stream->Dictionary()->SetValue("Type", s.MakeName("XObject"));
  stream->SetRawData("12345");
  // Same pointer: the existing number got the new value; no new object replaced it.
  EXPECT_EQ(stream->Dictionary()->GetValue("Length"), length);
  EXPECT_EQ(PdfText(stream->Dictionary()), "<<\n/Length 5\n/Type /XObject\n>>\n");
  // A /Length that is not a number is replaced in place.
  stream->Dictionary()->SetValue("Length", s.MakeReference(9, 0));
  // The reference is not a number, so SetRawData puts a number in /Length's own slot, ahead of
  // /Type.
  stream->SetRawData("123");
  EXPECT_EQ(PdfText(stream->Dictionary()), "<<\n/Length 3\n/Type /XObject\n>>\n");
  // Clearing the flag first shows that setting raw data marks the stream changed by itself.
  stream->SetChanged(false);
  stream->SetRawData("1");
  EXPECT_TRUE(stream->IsChanged());
}

// A stream with the given dictionary text and stored bytes.
TPDFStream* StreamWith(TPDFStructure& s, const std::string& dictionary, const std::string& stored) {
  // Starts from an uncompressed empty stream, so the only /Filter is whatever the test's
  // dictionary text gives.
  TPDFStream* stream = s.MakeStream("", false);
  // Copying replaces the stream's old entries with the parsed ones.
  stream->Dictionary()->CopyEntriesFrom(PdfAs<TPDFDictionary>(s.ParseObject(dictionary)));
  // Runs after the copy so /Length matches the stored bytes, and stores them as given, without
  // compressing them.
  stream->SetRawData(stored);
  return stream;
}

// PNG "Up" and "Sub" rows for 4 pixels of 3 bytes: rows of 13 bytes.
std::string PngPredicted() {
  // Each row is one filter-type byte followed by 12 data bytes (4 pixels × 3 colour bytes), 13
  // bytes per row.
  std::string rows;
  // Sub adds the byte one pixel (3 bytes) to the left: 01 02 03 stays, then each 01 gives 02 03
  // 04, 03 04 05, 04 05 06.
  rows += '\x01';  // Sub
  rows += std::string("\x01\x02\x03\x01\x01\x01\x01\x01\x01\x01\x01\x01", 12);
  // Up adds the byte above: the 12 bytes of 01 turn the first decoded row into 02 03 04 … 05 06
  // 07.
  rows += '\x02';  // Up
  rows += std::string(12, '\x01');
  return rows;
}
// What the two rows decode to, with the filter-type bytes dropped: 24 bytes in all.
const std::string kPngDecoded = std::string("\x01\x02\x03\x02\x03\x04\x03\x04\x05\x04\x05\x06", 12) +
                                std::string("\x02\x03\x04\x03\x04\x05\x04\x05\x06\x05\x06\x07", 12);

// Each case is a stream dictionary, the stored bytes and what GetDecodedData must give back.
TEST(DecodedData, FilterChains) {
  const std::string hello = "Hello, PDF!";
  // Every case is checked in a fresh structure, so one case's names and objects cannot affect
  // another.
  struct Case {
    const char* name;
    // Filters run in array order; abbreviated names such as /Fl, /A85 and /RL work like the full
    // ones; image codecs, unknown names, non-name entries and a /Filter that is neither name nor
    // array pass the data on unchanged.
    std::string dictionary;
    // Run-length worked example: 0x02 copies the next 3 bytes "abc", 0xFE (257 − 254 = 3) repeats
    // 'z' three times, and 0x80 ends the data; in the short case 0x00 copies the single byte 'q'.
    std::string stored;
    // A parameter dictionary applies per filter: /DecodeParms takes precedence over /DP even when
    // empty, an array matches filters by position with null for none, and one dictionary goes to
    // the first filter only, which here leaves the PNG row tags in the output.
    std::string decoded;
  } cases[] = {
      {"no filter", "<< >>", "raw", "raw"},
      {"flate", "<< /Filter /FlateDecode >>", Deflate(hello), hello},
      {"short flate", "<< /Filter /Fl >>", Deflate(hello), hello},
      {"hex then flate", "<< /Filter [ /ASCIIHexDecode /FlateDecode ] >>", Hex(Deflate(hello)) + ">", hello},
      {"image codec passes", "<< /Filter /DCTDecode >>", "\xFF\xD8 jpeg", "\xFF\xD8 jpeg"},
      {"codec then flate", "<< /Filter [ /JPXDecode /FlateDecode ] >>", Deflate(hello), hello},
      {"AHx is not a name we know", "<< /Filter /AHx >>", "414243>", "414243>"},
      {"LZW is not a name we know", "<< /Filter /LZW >>", "xyz", "xyz"},
      {"ascii85", "<< /Filter /ASCII85Decode >>", "87cURD_*#-6q/=~>", hello},
      {"short ascii85", "<< /Filter [ /A85 ] >>", "87cURD_*#-6q/=~>", hello},
      {"run length", "<< /Filter /RunLengthDecode >>", std::string("\x02" "abc\xFEz\x80", 7), "abczzz"},
      {"short run length", "<< /Filter /RL >>", std::string("\x00q\x80", 3), "q"},
      // The example of the LZWDecode filter's definition.
      {"lzw", "<< /Filter /LZWDecode >>", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"non-names in the list are skipped", "<< /Filter [ 1 (x) /ASCIIHexDecode ] >>", "4142>", "AB"},
      {"filter that is neither name nor array", "<< /Filter 5 >>", "raw", "raw"},
      {"png predictor", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 4 >> >>",
       Deflate(PngPredicted()), kPngDecoded},
      {"parameters only under /DP", "<< /Filter /FlateDecode /DP << /Predictor 12 /Colors 3 /Columns 4 >> >>",
       Deflate(PngPredicted()), kPngDecoded},
      {"/DecodeParms wins over /DP", "<< /Filter /FlateDecode /DecodeParms << >> /DP << /Predictor 12 /Colors 3 /Columns 4 >> >>",
       Deflate(PngPredicted()), PngPredicted()},
      {"parameter array by position",
       "<< /Filter [ /ASCIIHexDecode /FlateDecode ] /DecodeParms [ null << /Predictor 12 /Colors 3 /Columns 4 >> ] >>",
       Hex(Deflate(PngPredicted())) + ">", kPngDecoded},
      {"a single dictionary belongs to the first filter",
       "<< /Filter [ /ASCIIHexDecode /FlateDecode ] /DecodeParms << /Predictor 12 /Colors 3 /Columns 4 >> >>",
       Hex(Deflate(PngPredicted())) + ">", PngPredicted()},
      {"predictor 1 leaves flate output alone", "<< /Filter /FlateDecode /DecodeParms << /Predictor 1 /Columns 5 >> >>",
       Deflate("abc"), "abc"},
  };
  // A table drives the loop, so a new filter case needs only one row above.
  for (const Case& c : cases) {
    TPDFStructure s;
    // Builds the stream from text, so each case controls both the dictionary and the exact stored
    // bytes.
    TPDFStream* stream = StreamWith(s, c.dictionary, c.stored);
    // The case name labels any failure, because all cases share one test.
    EXPECT_EQ(stream->GetDecodedData(), c.decoded) << c.name;
  }
}

// When flate data is cut short, decoding keeps the output produced before the input ran out, with
// no error and no empty result.
TEST(DecodedData, DamagedFlateKeepsTheGoodPart) {
  TPDFStructure s;
  std::string text;
  // Varied numbers keep the compressed form long, so half of it still decodes to plenty of text.
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
  const std::string compressed = Deflate(text);
  // Only the first half of the compressed bytes is stored.
  TPDFStream* stream = StreamWith(s, "<< /Filter /FlateDecode >>", compressed.substr(0, compressed.size() / 2));
  const std::string decoded = stream->GetDecodedData();
  EXPECT_FALSE(decoded.empty());
  EXPECT_LT(decoded.size(), text.size());
  // What comes back must match the start of the original exactly, with nothing invented at the
  // cut.
  EXPECT_EQ(decoded, text.substr(0, decoded.size()));
}

// References in /Filter are followed at every level: through the structure's hook by default, or
// only through a resolver passed to GetDecodedData.
TEST(DecodedData, ReferencesGoThroughTheGivenResolverOrTheStructure) {
  TPDFStructure s;
  TPDFName* filter = s.MakeName("ASCIIHexDecode");
  TPDFArray* filters = s.MakeArrayOf({s.MakeReference(8, 0)});
  // /Filter is a reference to object 7, an array whose element refers to object 8, the name;
  // either step failing would leave the hex undecoded.
  s.OnResolveReference = [&](TPDFIndRef&, std::int32_t number, std::int32_t) -> TPDFObject* {
    if (number == 7) return filters;
    if (number == 8) return filter;
    return nullptr;
  };
  TPDFStream* stream = StreamWith(s, "<< /Filter 7 0 R >>", "4142>");
  EXPECT_EQ(stream->GetDecodedData(), "AB");

  int asked = 0;
  // This resolver resolves nothing, so the /Filter reference stays unresolved and the data comes
  // back as stored.
  TPDFReferenceResolver none = [&](TPDFIndRef&) -> TPDFObject* {
    ++asked;
    return nullptr;
  };
  // The raw result shows the structure's own hook was not used when a resolver was given.
  EXPECT_EQ(stream->GetDecodedData(none), "4142>");
  // Asked exactly once, for the /Filter reference itself; the array behind it is never reached.
  EXPECT_EQ(asked, 1);
}

// The second argument caps the decoded size: output exactly at the cap is returned, and one byte
// over gives an empty string.
TEST(DecodedData, OutputAboveTheLimitFails) {
  TPDFStructure s;
  // 1 << 20 is 1,048,576 bytes, enough for the limit to be checked on a real inflated result.
  const std::string big(1 << 20, 'z');
  TPDFStream* stream = s.MakeStream(big, true);
  // {} passes no resolver, leaving only the size limit in play.
  EXPECT_EQ(stream->GetDecodedData({}, big.size()), big);
  EXPECT_EQ(stream->GetDecodedData({}, big.size() - 1), "");
}

}  // namespace
}  // namespace pdf
