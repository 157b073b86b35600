/*
 * Checks that DetectImageFormat names a format from a stream's first bytes: metafiles, bitmaps,
 * JPEG, TIFF, PNG and GIF. Cut, inconsistent or foreign data must give ifUnknown. Helpers build
 * minimal headers, so each case changes one field or one length. Every stream starts at its end
 * and must be back at 0 afterwards, so detection reads from the start whatever the position, and
 * then rewinds.
 */
#include "pdf/images/codecs/image_format.h"

#include <gtest/gtest.h>

#include <string>

namespace pdf {
namespace {

// Little-endian byte strings: Le16(0x1234) gives 34 12, and Le32 appends the low half, then the
// high half.
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A placeable metafile header: key, then words whose XOR is stored at 20.
std::string PlaceableHeader(bool goodChecksum) {
  std::string head = Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(400) + Le16(300) + Le16(1440) +
                     Le32(0);
  // The 20 bytes before the checksum are the 4-byte key, six words and 4 zero bytes, so the loop
  // XORs ten little-endian words. Flipping bit 0 of the sum gives a checksum that can never match.
  unsigned sum = 0;
  for (std::size_t i = 0; i < 20; i += 2)
    sum ^= static_cast<unsigned char>(head[i]) | (static_cast<unsigned char>(head[i + 1]) << 8);
  return head + Le16(goodChecksum ? sum : sum ^ 1) + std::string(20, '\0');
}

std::string EmfHeader() {
  // The result is 100 bytes with " EMF" at offset 40; the 99-byte case shows that detection needs
  // all of them.
  std::string head = Le32(1) + std::string(36, '\0') + " EMF" + std::string(56, '\0');
  return head;
}

std::string BitmapHeader(unsigned reserved1, unsigned reserved2) {
  // The result is 54 bytes: a 14-byte file header, whose words at 6 and 8 must be zero, then 40
  // zero bytes.
  return "BM" + Le32(100) + Le16(reserved1) + Le16(reserved2) + Le32(54) + std::string(40, '\0');
}

struct FormatCase {
  const char* what;
  std::string bytes;
  TImageFormat expected;
};

TEST(DetectImageFormat, RecognisesEachFormatByItsLeadingBytes) {
  const FormatCase cases[] = {
      {"placeable metafile", PlaceableHeader(true), ifWMF},
      {"placeable metafile, bad checksum, falls through", PlaceableHeader(false), ifUnknown},
      {"placeable metafile cut at 21 bytes", PlaceableHeader(true).substr(0, 21), ifUnknown},
      {"enhanced metafile", EmfHeader(), ifEMF},
      {"enhanced metafile cut at 99 bytes", EmfHeader().substr(0, 99), ifUnknown},
      {"bitmap", BitmapHeader(0, 0), ifBMP},
      {"bitmap with reserved word at 6 set", BitmapHeader(1, 0), ifUnknown},
      {"bitmap with reserved word at 8 set", BitmapHeader(0, 1), ifUnknown},
      {"bitmap header cut at 13 bytes", BitmapHeader(0, 0).substr(0, 13), ifUnknown},
      {"JPEG start of image only", "\xFF\xD8", ifJPEG},
      {"JPEG with JFIF", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), ifJPEG},
      {"one FF byte", "\xFF", ifUnknown},
      {"TIFF big-endian, whatever follows", "MMxyz", ifTIFF},
      {"TIFF little-endian, nothing follows", "II", ifTIFF},
      {"PNG signature", std::string("\x89PNG\r\n\x1A\n", 8), ifPNG},
      {"PNG signature cut at 7 bytes", std::string("\x89PNG\r\n\x1A", 7), ifUnknown},
      {"GIF 87a", "GIF87a", ifGIF},
      {"GIF 89a", "GIF89a...", ifGIF},
      {"GIF of another version", "GIF90a", ifUnknown},
      {"empty stream", "", ifUnknown},
      {"text", "hello world", ifUnknown},
      // "BM" with nonzero reserved words also starts like no later format.
      {"JPEG bytes after a bitmap-like start", "BM\xFF\xD8", ifUnknown},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.bytes);
    // Moving to the end first shows that detection does not read from the current position.
    stream.SetPosition(static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(DetectImageFormat(stream), c.expected) << c.what;
    EXPECT_EQ(stream.Position(), 0) << c.what << ": detection leaves the stream at its start";
  }
}

}  // namespace
}  // namespace pdf
