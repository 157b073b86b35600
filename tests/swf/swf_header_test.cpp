/*
 * Tests the SWF header readers. ReadBits is checked bit by bit. ReadSwfHeaderStatus and
 * ReadSwfHeader are run on files built by SwfWriter in plain, zlib and LZMA forms. Refusals are
 * checked to copy only the 8-byte head and leave the rest of the header as it was. Window bytes
 * past the data must read as zero. Decompressor and file-layer errors must surface as their own
 * exception types. LoadSwfHeader's messages must give the path and the reason, and
 * ReadSwfHeaderFromBytes must agree with the file reader. ReadFileBytes writes the bytes to a
 * temporary file and returns the status together with the header that was read.
 */
#include "swf/swf_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

using swf::ReadBits;
using swf::SwfHeaderStatus;
using swf::TSWFHeader;
using testsupport::Bytes;
using testsupport::Compression;
using testsupport::SwfWriter;

namespace {

// One ReadBits probe: a bit position counted from the first byte's top bit, a bit count, and the
// value expected.
struct BitsCase {
  const char* name;
  int position;
  int count;
  std::uint32_t expected;
};

TEST(ReadBits, ReadsMostSignificantBitFirstAcrossBytes) {
  // Bit positions run from the most significant bit of byte 0. For example, position 6 with count
  // 6 takes 11 from byte 0 and 0101 from byte 1, giving 110101.
  const std::uint8_t data[] = {0b10110011, 0b01011100, 0xFF, 0x00, 0x80};
  // Out-of-range bits read as zero. At position -2 with count 3, two zero bits come first and then
  // bit 0 (a 1), giving 001; at position 36, the low nibble of 0x80 and the bits past the end give
  // 0.
  const BitsCase cases[] = {
      {"count zero", 3, 0, 0},
      {"negative count", 0, -4, 0},
      {"first bit", 0, 1, 1},
      {"second bit", 1, 1, 0},
      {"five bits", 0, 5, 0b10110},
      {"inside a byte", 2, 4, 0b1100},
      {"across a byte boundary", 6, 6, 0b110101},
      {"a whole aligned byte", 8, 8, 0b01011100},
      {"32 bits", 0, 32, 0xB35CFF00u},
      {"32 bits unaligned", 4, 32, 0x35CFF008u},
      {"past the end reads zero", 36, 8, 0x00},
      {"straddling the end", 32, 4, 0b1000},
      {"negative position reads zero before the data", -2, 3, 0b001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBits(data, c.position, c.count), c.expected) << c.name;
  }
}

// Writes `bytes` to a fresh file and reads its header.
struct ReadResult {
  // The value ReadSwfHeaderStatus returned for the file.
  SwfHeaderStatus status;
  // Left as default-constructed where the reader did not fill it.
  TSWFHeader header;
};

// Each call gets its own temporary directory, so files from different cases never mix.
ReadResult ReadFileBytes(const Bytes& bytes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("movie.swf");
  testsupport::WriteFile(path, bytes);
  ReadResult result;
  result.status = swf::ReadSwfHeaderStatus(path, result.header);
  return result;
}

// The frame count is set on its own, separately from the two ShowFrame tags actually written, so
// the head's count can be any value.
SwfWriter Movie(Compression compression, std::uint8_t version, swf::TSWFHeader stage, int rectBits,
                int frameCount, std::uint8_t rate = 12, std::uint8_t fraction = 0) {
  SwfWriter writer;
  writer.compression = compression;
  writer.version = version;
  writer.stage = {stage.Xmin, stage.Xmax, stage.Ymin, stage.Ymax};
  writer.rectBits = rectBits;
  writer.frameRate = rate;
  writer.frameRateFraction = fraction;
  // The head's frame count is a plain field of the writer and does not follow the tags written
  // below.
  writer.frameCount = frameCount;
  writer.SetBackgroundColor(1, 2, 3);
  writer.ShowFrame();
  writer.ShowFrame();
  writer.End();
  return writer;
}

TSWFHeader Stage(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax) {
  TSWFHeader h;
  h.Xmin = xmin, h.Xmax = xmax, h.Ymin = ymin, h.Ymax = ymax;
  return h;
}

struct HeaderCase {
  const char* name;
  Compression compression;
  std::uint8_t version;
  TSWFHeader stage;
  int rectBits;
  int frameCount;
  std::uint8_t rate;
  std::uint8_t fraction;
};

TEST(ReadSwfHeader, DecodesTheMovieHeadInEveryForm) {
  // 11000 by 8000 twips, that is 550 by 400 pixels at 20 twips a pixel.
  const TSWFHeader standard = Stage(0, 11000, 0, 8000);
  // After the 5-bit size field the rectangle takes 4 times its field width: 5 + 4 × 13 = 57 bits
  // and 5 + 4 × 31 = 129 bits. The 13-bit case uses the full signed range, -4096 to 4095.
  const HeaderCase cases[] = {
      {"plain, 15 bits", Compression::kNone, 4, standard, 15, 100, 12, 0},
      {"zlib version 6", Compression::kZlib, 6, standard, 15, 100, 12, 0},
      {"lzma version 13", Compression::kLzma, 13, standard, 15, 100, 12, 0},
      {"zlib, later version", Compression::kZlib, 10, standard, 15, 100, 12, 0},
      {"no rectangle bits", Compression::kNone, 8, Stage(0, 0, 0, 0), 0, 7, 30, 128},
      {"13 bits ends at bit 57", Compression::kNone, 8, Stage(-4096, 4095, 1, -1), 13, 3, 25, 1},
      {"31 bits ends at bit 129", Compression::kNone, 8, Stage(-(1 << 30), (1 << 30) - 1, 123456789, -987654321), 31,
       2, 60, 255},
      {"31 bits compressed", Compression::kZlib, 8, Stage(-(1 << 30), (1 << 30) - 1, 5, -5), 31, 9, 1, 2},
      {"31 bits lzma", Compression::kLzma, 13, Stage(-(1 << 30), (1 << 30) - 1, 5, -5), 31, 9, 1, 2},
      {"negative xmin", Compression::kNone, 8, Stage(-100, 11000, -1, 8000), 15, 1, 24, 0},
      {"65535 frames", Compression::kNone, 8, standard, 15, 65535, 24, 0},
      {"65535 frames lzma", Compression::kLzma, 17, standard, 15, 65535, 24, 0},
      {"zero frames", Compression::kZlib, 9, standard, 15, 0, 24, 0},
      {"wide field for small values", Compression::kNone, 8, Stage(1, 2, 3, 4), 20, 4, 12, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Movie(c.compression, c.version, c.stage, c.rectBits, c.frameCount, c.rate, c.fraction).Build();
    const ReadResult read = ReadFileBytes(file);
    ASSERT_EQ(read.status, SwfHeaderStatus::kOk);
    const TSWFHeader& h = read.header;
    // Signature holds exactly the file's first three bytes, whatever the compression form.
    EXPECT_EQ(std::string(h.Signature, 3), std::string(reinterpret_cast<const char*>(file.data()), 3));
    EXPECT_EQ(h.Version, c.version);
    // byte 7 is widened to 32 bits before the shift by 24; left as an int, a byte of 128 or more
    // would overflow it.
    EXPECT_EQ(h.FileLength, file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t{file[7]} << 24);
    EXPECT_EQ(h.Xmin, c.stage.Xmin);
    EXPECT_EQ(h.Xmax, c.stage.Xmax);
    EXPECT_EQ(h.Ymin, c.stage.Ymin);
    EXPECT_EQ(h.Ymax, c.stage.Ymax);
    EXPECT_EQ(h.FrameRate, c.rate);
    EXPECT_EQ(h.FrameRateFraction, c.fraction);
    EXPECT_EQ(h.FrameCount, c.frameCount);
  }
}

TEST(ReadSwfHeader, CompressedFormsGiveTheValuesOfThePlainForm) {
  // The same writer is built plain first and then compressed, so the three forms differ only in
  // compression.
  SwfWriter writer = Movie(Compression::kNone, 13, Stage(-20, 10999, 0, 8000), -1, 250, 29, 97);
  for (int i = 0; i < 200; ++i) writer.ShowFrame();  // a body longer than one read
  const ReadResult plain = ReadFileBytes(writer.Build());
  ASSERT_EQ(plain.status, SwfHeaderStatus::kOk);
  for (Compression compression : {Compression::kZlib, Compression::kLzma}) {
    writer.compression = compression;
    const ReadResult packed = ReadFileBytes(writer.Build());
    ASSERT_EQ(packed.status, SwfHeaderStatus::kOk);
    // The declared length matches the plain form in every form, even though the compressed files
    // differ in size on disk.
    EXPECT_EQ(packed.header.FileLength, plain.header.FileLength);
    EXPECT_EQ(packed.header.Xmin, plain.header.Xmin);
    EXPECT_EQ(packed.header.Xmax, plain.header.Xmax);
    EXPECT_EQ(packed.header.Ymax, plain.header.Ymax);
    EXPECT_EQ(packed.header.FrameRate, plain.header.FrameRate);
    EXPECT_EQ(packed.header.FrameRateFraction, plain.header.FrameRateFraction);
    EXPECT_EQ(packed.header.FrameCount, plain.header.FrameCount);
  }
}

TEST(ReadSwfHeader, RefusesWithoutDecodingTheRectangle) {
  struct Case {
    const char* name;
    Compression compression;
    std::uint8_t version;
    std::optional<std::string> signature;  // replaces the first three bytes
    SwfHeaderStatus expected;
  };
  // Version and signature are checked before anything is decompressed. A plain body marked CWS at
  // version 5 is refused for its version, and only the exact upper-case FWS, CWS or ZWS passes.
  const Case cases[] = {
      {"zlib below version 6", Compression::kZlib, 5, std::nullopt, SwfHeaderStatus::kCompressedVersionTooLow},
      {"plain movie marked CWS version 5", Compression::kNone, 5, "CWS", SwfHeaderStatus::kCompressedVersionTooLow},
      {"lzma below version 13", Compression::kLzma, 12, std::nullopt, SwfHeaderStatus::kLzmaVersionTooLow},
      {"unknown signature", Compression::kNone, 8, "GIF", SwfHeaderStatus::kNotSwf},
      {"only the first byte right", Compression::kNone, 8, "FXS", SwfHeaderStatus::kNotSwf},
      {"lower case", Compression::kNone, 8, "fws", SwfHeaderStatus::kNotSwf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Movie(c.compression, c.version, Stage(0, 11000, 0, 8000), -1, 5).Build();
    if (c.signature) std::memcpy(file.data(), c.signature->data(), 3);
    testsupport::TempDir dir;
    const std::string path = dir.File("movie.swf");
    testsupport::WriteFile(path, file);
    TSWFHeader header;
    // Sentinels: any change to them would show that the rectangle or counts were decoded before
    // the refusal.
    header.Xmax = 777;
    header.FrameCount = 888;
    EXPECT_EQ(swf::ReadSwfHeaderStatus(path, header), c.expected);
    // The boolean form gives false for every refusal.
    EXPECT_FALSE(swf::ReadSwfHeader(path, header));
    // The first eight bytes were copied; the rectangle and counts were not.
    EXPECT_EQ(std::memcmp(header.Signature, file.data(), 3), 0);
    EXPECT_EQ(header.Version, c.version);
    EXPECT_EQ(header.FileLength, file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t{file[7]} << 24);
    EXPECT_EQ(header.Xmax, 777);
    EXPECT_EQ(header.FrameCount, 888);
  }
}

TEST(ReadSwfHeader, AnyThirdSignatureByteAfterFWReadsAsPlain) {
  // The third byte is not checked after F and W; even '\0' reads as a plain movie.
  for (char third : {'S', 'X', 'C', '\0'}) {
    Bytes file = Movie(Compression::kNone, 8, Stage(0, 2000, 0, 1000), -1, 42).Build();
    file[2] = static_cast<std::uint8_t>(third);
    const ReadResult read = ReadFileBytes(file);
    ASSERT_EQ(read.status, SwfHeaderStatus::kOk) << int{third};
    EXPECT_EQ(read.header.Signature[2], third);
    EXPECT_EQ(read.header.Xmax, 2000);
    EXPECT_EQ(read.header.FrameCount, 42);
  }
}

// The smallest movie that passes the size test: 8 bytes of file head, a
// 15-bit rectangle (9 bytes), rate and count (4 bytes), an End tag.
Bytes SmallestMovie() {
  // 8 + 9 + 4 bytes plus a 2-byte End tag give 23 bytes; the 15-bit rectangle's 65 bits round up
  // to 9 bytes.
  SwfWriter writer;
  writer.version = 4;
  writer.stage = {0, 11000, 0, 8000};
  writer.rectBits = 15;
  writer.frameCount = 1;
  writer.frameRate = 12;
  writer.End();
  return writer.Build();
}

TEST(ReadSwfHeader, FilesOf22BytesOrLessAreRefusedUntouched) {
  const Bytes smallest = SmallestMovie();
  ASSERT_EQ(smallest.size(), 23u);
  const ReadResult ok = ReadFileBytes(smallest);
  ASSERT_EQ(ok.status, SwfHeaderStatus::kOk);
  EXPECT_EQ(ok.header.Xmax, 11000);
  EXPECT_EQ(ok.header.FrameCount, 1);

  // 22 bytes, one short of the smallest movie, is already refused, and so are sizes down to empty.
  for (std::size_t size : {22u, 8u, 1u, 0u}) {
    SCOPED_TRACE(size);
    Bytes cut(smallest.begin(), smallest.begin() + static_cast<std::ptrdiff_t>(size));
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("m.swf"), cut);
    TSWFHeader header;
    header.Version = 99;
    // Refused before anything is copied: Version keeps its sentinel and Signature stays zero.
    EXPECT_EQ(swf::ReadSwfHeaderStatus(dir.File("m.swf"), header), SwfHeaderStatus::kFileTooShort);
    EXPECT_EQ(header.Version, 99);
    EXPECT_EQ(header.Signature[0], 0);
  }
}

TEST(ReadSwfHeader, WindowBytesTheFileDoesNotSupplyReadAsZero) {
  // 31-bit rectangle: the counts sit in window bytes 17 to 20, beyond the
  // 23-byte file's 15 bytes after the head.
  SwfWriter writer;
  // All four values are -1, so every rectangle bit is a one and the zero fill shows plainly where
  // the file ends.
  writer.stage = {-1, -1, -1, -1};
  writer.rectBits = 31;
  writer.frameCount = 0xFFFF;
  writer.frameRate = 0xFF;
  Bytes file = writer.Build();
  // 23 bytes keeps the file at the minimum size while cutting it inside the rectangle.
  file.resize(23);
  const ReadResult read = ReadFileBytes(file);
  ASSERT_EQ(read.status, SwfHeaderStatus::kOk);
  EXPECT_EQ(read.header.Xmin, -1);
  EXPECT_EQ(read.header.Xmax, -1);
  EXPECT_EQ(read.header.Ymin, -1);
  // Ymax spans bits 98 to 128; bits from 120 on lie beyond the file and read
  // as zeros: 22 one bits then 9 zero bits, sign-extended from bit 30.
  EXPECT_EQ(read.header.Ymax, -512);
  EXPECT_EQ(read.header.FrameRate, 0);
  EXPECT_EQ(read.header.FrameRateFraction, 0);
  EXPECT_EQ(read.header.FrameCount, 0);

  // A compressed body that inflates to fewer than 64 bytes: here only the
  // rectangle and the frame rate's fraction, so the rest reads as zero.
  SwfWriter full = Movie(Compression::kNone, 8, Stage(0, 11000, 0, 8000), 15, 300, 9, 7);
  const Bytes plain = full.Build();
  // 10 body bytes: the 15-bit rectangle's 9 bytes, then the frame rate's fraction.
  const Bytes head(plain.begin() + 8, plain.begin() + 8 + 10);
  // compressBound gives the largest output zlib can produce; compress2 then updates packedSize to
  // the size actually written.
  uLongf packedSize = compressBound(static_cast<uLong>(head.size()));
  Bytes packed(8 + packedSize);
  ASSERT_EQ(compress2(packed.data() + 8, &packedSize, head.data(), static_cast<uLong>(head.size()), 9), Z_OK);
  packed.resize(8 + packedSize);
  // Only signature and version are written; the declared length bytes stay zero from the buffer's
  // initialization.
  std::memcpy(packed.data(), "CWS\x08", 4);
  const ReadResult cut = ReadFileBytes(packed);
  // The file is larger than the refused size, so the result comes from the short inflated data and
  // not from the size test.
  ASSERT_GT(packed.size(), swf::kMaxRefusedFileSize);
  ASSERT_EQ(cut.status, SwfHeaderStatus::kOk);
  EXPECT_EQ(cut.header.Xmax, 11000);
  EXPECT_EQ(cut.header.FrameRateFraction, 7);
  EXPECT_EQ(cut.header.FrameRate, 0);
  EXPECT_EQ(cut.header.FrameCount, 0);
}

TEST(ReadSwfHeader, DamagedCompressedBodyRaisesTheDecompressorsError) {
  struct Case {
    const char* name;
    Compression compression;
    std::uint8_t version;
    std::size_t offset;  // byte of the file to spoil
    std::uint8_t value;
  };
  // Offset 8 is zlib's method byte and 9 its flag byte, whose check bits make the pair a multiple
  // of 31. 0xFF at 10 gives the reserved deflate block type 3. Offset 12 is the first LZMA
  // properties byte, out of range at 255, and 17 is the first range-coder byte, which must be
  // zero.
  const Case cases[] = {
      {"zlib method byte", Compression::kZlib, 6, 8, 0x00},
      {"zlib check bits", Compression::kZlib, 6, 9, 0x00},
      {"deflate block type 3", Compression::kZlib, 6, 10, 0xFF},
      {"lzma properties out of range", Compression::kLzma, 13, 12, 0xFF},
      {"lzma range coder's first byte", Compression::kLzma, 13, 17, 0x55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Movie(c.compression, c.version, Stage(0, 11000, 0, 8000), -1, 5).Build();
    file[c.offset] = c.value;
    testsupport::TempDir dir;
    const std::string path = dir.File("broken.swf");
    testsupport::WriteFile(path, file);
    TSWFHeader header;
    try {
      swf::ReadSwfHeader(path, header);
      ADD_FAILURE() << "no error raised";
    } catch (const swf::SwfInflateError& error) {
      // what() is only "Error"; the decompressor's own message is in detail().
      EXPECT_STREQ(error.what(), "Error");
      EXPECT_FALSE(error.detail().empty());
    }
    try {
      swf::LoadSwfHeader(path);
      ADD_FAILURE() << "no error raised";
    } catch (const swf::SwfHeaderError& error) {
      const std::string text = error.what();
      // LoadSwfHeader turns the same failure into a SwfHeaderError naming the path.
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_NE(text.find("damaged compressed body"), std::string::npos) << text;
    }
  }
}

TEST(ReadSwfHeader, MissingFilesAndDirectoriesAreNotFound) {
  testsupport::TempDir dir;
  // A missing file, a directory and an empty path are all reported as not found, and the header is
  // left untouched.
  for (const std::string& path : {dir.File("absent.swf"), dir.path(), std::string()}) {
    TSWFHeader header;
    header.Version = 42;
    EXPECT_EQ(swf::ReadSwfHeaderStatus(path, header), SwfHeaderStatus::kFileNotFound) << path;
    EXPECT_EQ(header.Version, 42);
  }
}

TEST(ReadSwfHeader, UnopenableFileRaisesTheFileLayersError) {
  // Root ignores permission bits, so chmod 0 would not stop the open.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every file can be opened";
  testsupport::TempDir dir;
  const std::string path = dir.File("locked.swf");
  testsupport::WriteFile(path, SmallestMovie());
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  TSWFHeader header;
  try {
    swf::ReadSwfHeader(path, header);
    ADD_FAILURE() << "no error raised";
  } catch (const swf::SwfFileError& error) {
    // The file layer's message quotes the path and adds the system's reason.
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". Permission denied");
  }
}

TEST(LoadSwfHeader, ErrorsNameTheFileAndTheReason) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::optional<Bytes> content;  // nullopt: no file at all
    const char* reason;
  };
  // "PK" replaces "FW", so the file is still long enough but carries a wrong signature.
  Bytes notSwf = SmallestMovie();
  notSwf[0] = 'P';
  notSwf[1] = 'K';
  const Case cases[] = {
      {"absent.swf", std::nullopt, "file not found"},
      {"short.swf", Bytes(10, 'F'), "file too short"},
      {"zip.swf", notSwf, "not a SWF movie"},
      {"old.swf", Movie(Compression::kZlib, 5, Stage(0, 1, 0, 1), -1, 1).Build(),
       "compressed movie of version below 6"},
      {"oldlzma.swf", Movie(Compression::kLzma, 10, Stage(0, 1, 0, 1), -1, 1).Build(),
       "LZMA-compressed movie of version below 13"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    if (c.content) testsupport::WriteFile(path, *c.content);
    try {
      swf::LoadSwfHeader(path);
      ADD_FAILURE() << c.name << ": no error raised";
    } catch (const swf::SwfHeaderError& error) {
      // Each message is the path, ": " and the reason, exactly, with nothing else added.
      EXPECT_EQ(std::string(error.what()), path + ": " + c.reason);
    }
  }
  const std::string good = dir.File("good.swf");
  testsupport::WriteFile(good, SmallestMovie());
  EXPECT_EQ(swf::LoadSwfHeader(good).Xmax, 11000);
}

TEST(ReadSwfHeaderFromBytes, AgreesWithTheFileReader) {
  // LZMA with a negative Xmin and a nonzero fraction exercises the whole decoding path from
  // memory.
  const Bytes file = Movie(Compression::kLzma, 15, Stage(-40, 4000, 20, 3000), -1, 77, 50, 3).Build();
  TSWFHeader fromMemory;
  ASSERT_EQ(swf::ReadSwfHeaderFromBytes(file, fromMemory), SwfHeaderStatus::kOk);
  const ReadResult fromFile = ReadFileBytes(file);
  EXPECT_EQ(fromMemory.Xmin, fromFile.header.Xmin);
  EXPECT_EQ(fromMemory.Ymax, fromFile.header.Ymax);
  EXPECT_EQ(fromMemory.FrameCount, 77);
  EXPECT_EQ(fromMemory.FrameRateFraction, 3);
}

}  // namespace
