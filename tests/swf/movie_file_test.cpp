/*
 * Checks that OpenMovieFile turns a SWF file in plain, zlib or LZMA form into the same
 * uncompressed body. It also checks how the body's buffer is sized from the length the head
 * declares, how a caller's byte limit and cut or damaged input are reported, and which movies
 * RequirePlayable refuses and with what reason. Each movie comes from a SwfWriter. BodyOf rebuilds
 * that writer uncompressed to give the expected body. The last test reads a file once with
 * LoadMovieFile and checks that MovieHeader gives the same header as LoadSwfHeader reading the
 * file itself.
 */
#include "swf/movie_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/swf_header.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

using swf::BodyEnd;
using testsupport::Bytes;
using testsupport::Compression;
using testsupport::SwfWriter;

namespace {

// A movie whose body is `frames` ShowFrame tags long after its header: a
// body of a known size in every compression.
SwfWriter MovieOfFrames(Compression compression, int frames) {
  SwfWriter writer;
  writer.compression = compression;
  // LZMA movies below version 13 are refused by the header reader, so they get 13; the other forms
  // use 10.
  writer.version = compression == Compression::kLzma ? 13 : 10;
  for (int i = 0; i < frames; ++i) writer.ShowFrame();
  writer.End();
  return writer;
}

// Builds the writer again without compression, so the expected body is the same whatever form the
// movie under test uses.
Bytes BodyOf(const SwfWriter& writer) {
  SwfWriter plain = writer;
  plain.compression = Compression::kNone;
  const Bytes file = plain.Build();
  // The first 8 bytes are signature, version and the 4-byte length; everything after them is the
  // body that OpenMovieFile must produce.
  return Bytes(file.begin() + 8, file.end());
}

TEST(MovieFile, EveryCompressionGivesTheSameBody) {
  for (Compression compression : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
    SCOPED_TRACE(static_cast<int>(compression));
    const SwfWriter writer = MovieOfFrames(compression, 3000);  // a body longer than one input piece
    const Bytes file = writer.Build();
    const swf::MovieFile movie = swf::OpenMovieFile(file);
    // fileSize is the size of the bytes passed in, compressed or not, not the size of the body.
    EXPECT_EQ(movie.fileSize, file.size());
    EXPECT_EQ(movie.SignatureText(), compression == Compression::kNone   ? "FWS"
                                     : compression == Compression::kZlib ? "CWS"
                                                                         : "ZWS");
    EXPECT_EQ(movie.body, BodyOf(writer));
    // The head's declared length agrees with the decompressed body, so a correct file leaves no
    // gap between claim and content.
    EXPECT_EQ(movie.DeclaredBodyLength(), movie.body.size());
    EXPECT_EQ(movie.end.end, BodyEnd::kComplete);
    EXPECT_FALSE(movie.tooLarge);
    EXPECT_NO_THROW(swf::RequirePlayable(movie));
  }
}

// A body takes the room its head declares from the start (no copy to a
// doubled allocation as it grows), but a head's claim alone never takes
// more than the data can expand to; a wrong length still gives the body.
TEST(MovieFile, BodyRoomFollowsTheHeadWithinWhatTheDataCanHold) {
  struct Case {
    const char* name;
    Compression compression;
    std::int64_t lengthChange;  // added to the length the head declares
  };
  const std::vector<Case> cases = {
      {"zlib, true length", Compression::kZlib, 0},
      {"plain, true length", Compression::kNone, 0},
      {"zlib, the head claims 1 GiB more", Compression::kZlib, std::int64_t{1} << 30},
      {"plain, the head claims 1 GiB more", Compression::kNone, std::int64_t{1} << 30},
      {"zlib, the head claims less", Compression::kZlib, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SwfWriter writer = MovieOfFrames(c.compression, 300000);  // 600 KB: larger than a decompressor's step
    Bytes file = writer.Build();
    // Reads the declared length as a little-endian 32-bit value from bytes 4 to 7; for example,
    // bytes 0x10, 0x27, 0, 0 give 10000.
    const std::uint32_t length = static_cast<std::uint32_t>(std::int64_t{file[4]} | std::int64_t{file[5]} << 8 |
                                                            std::int64_t{file[6]} << 16 | std::int64_t{file[7]} << 24);
    // The change is added in 64 bits and cut back to 32. For a body of about 600 KB, adding 1 GiB
    // or taking 1000 stays within range.
    const std::uint32_t claimed = static_cast<std::uint32_t>(length + c.lengthChange);
    // Writes the changed length back in the same little-endian order, so only the claim changes
    // and the body bytes do not.
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    // A 2 GiB limit keeps even the 1 GiB overclaim under the limit, so only what the data can
    // expand to bounds the room taken.
    const swf::MovieFile movie = swf::OpenMovieFile(file, std::size_t{2} << 30);
    EXPECT_EQ(movie.body, BodyOf(writer));
    // A plain body can be no longer than the file. A deflate stream expands at most about 1032
    // times, so 1000 compressed bytes after the head bound the body at 1,032,000.
    const std::size_t expandsTo = c.compression == Compression::kNone ? file.size() : (file.size() - 8) * 1032;
    // The larger of that bound and twice the body allows a head that claims too little to grow by
    // doubling.
    EXPECT_LE(movie.body.capacity(), std::max(expandsTo, movie.body.size() * 2));
    // With a true length the capacity is exactly one byte past the body, so the buffer was sized
    // from the head alone.
    if (c.lengthChange == 0) EXPECT_EQ(movie.body.capacity(), movie.body.size() + 1) << "room for the body as declared";
  }
}

// The limit is the caller's: a body of exactly the limit is whole, one
// byte more is too large (and kept to the limit), in every compression.
TEST(MovieFile, TheLimitIsAParameter) {
  for (Compression compression : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
    SCOPED_TRACE(static_cast<int>(compression));
    const SwfWriter writer = MovieOfFrames(compression, 500);
    const Bytes file = writer.Build();
    const std::size_t size = BodyOf(writer).size();
    // A limit equal to the body's size must give the whole body without flagging it.
    const swf::MovieFile exact = swf::OpenMovieFile(file, size);
    EXPECT_FALSE(exact.tooLarge);
    EXPECT_EQ(exact.body.size(), size);
    // One byte under the body's size marks the movie too large, and the body is kept at the limit.
    const swf::MovieFile over = swf::OpenMovieFile(file, size - 1);
    EXPECT_TRUE(over.tooLarge);
    EXPECT_EQ(over.body.size(), size - 1);
    EXPECT_EQ(over.limit, size - 1);
    EXPECT_THROW(swf::RequirePlayable(over), swf::MovieFileError);
  }
}

TEST(MovieFile, CutAndDamagedBodiesKeepWhatWasDecompressed) {
  for (Compression compression : {Compression::kZlib, Compression::kLzma}) {
    SCOPED_TRACE(static_cast<int>(compression));
    const SwfWriter writer = MovieOfFrames(compression, 20000);
    const Bytes whole = writer.Build();
    const Bytes body = BodyOf(writer);

    // Half of the compressed file leaves the decompressor short of input partway through the
    // stream.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const swf::MovieFile shortened = swf::OpenMovieFile(cut);
    EXPECT_EQ(shortened.end.end, BodyEnd::kCutShort);
    ASSERT_GT(shortened.body.size(), 0u);
    ASSERT_LT(shortened.body.size(), body.size());
    // What was decompressed before the cut must be a prefix of the true body, byte for byte.
    EXPECT_TRUE(std::equal(shortened.body.begin(), shortened.body.end(), body.begin()));
    EXPECT_NO_THROW(swf::RequirePlayable(shortened)) << "a cut movie plays what arrived";
  }

  // zlib's check of its stream fails at the end: everything is kept.
  SwfWriter writer = MovieOfFrames(Compression::kZlib, 2000);
  Bytes spoiled = writer.Build();
  // Flipping the last byte spoils zlib's trailing Adler-32 checksum only, so all the data still
  // inflates before the check fails.
  spoiled.back() ^= 0xFF;
  const swf::MovieFile damaged = swf::OpenMovieFile(spoiled);
  EXPECT_EQ(damaged.end.end, BodyEnd::kDamaged);
  EXPECT_FALSE(damaged.end.detail.empty());
  EXPECT_EQ(damaged.body, BodyOf(writer));
  EXPECT_NO_THROW(swf::RequirePlayable(damaged));
}

TEST(MovieFile, UnplayableFilesAreRefusedWithAReason) {
  Bytes lzmaHuge = MovieOfFrames(Compression::kLzma, 2).Build();
  // A declared length of 0xFFFFFFFF (4294967295) is far over the default 256 MiB limit.
  lzmaHuge[4] = lzmaHuge[5] = lzmaHuge[6] = lzmaHuge[7] = 0xFF;
  struct Case {
    const char* what;
    Bytes bytes;
    std::string reason;
  } cases[] = {
      {"shorter than a head", {'F', 'W', 'S'}, "the file is too short to be a SWF movie (3 bytes)"},
      {"not a movie", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, "not a SWF movie"},
      {"zlib garbage", {'C', 'W', 'S', 10, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "the movie's zlib-compressed body is damaged"},
      {"LZMA properties cut", {'Z', 'W', 'S', 13, 100, 0, 0, 0, 5, 0, 0, 0, 0x5D},
       "the LZMA-compressed movie is too short for its header"},
      {"LZMA declares more than the limit", lzmaHuge, "the movie declares 4294967295 bytes, more than the 256 MiB limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Either OpenMovieFile or RequirePlayable may throw; the catch only requires the case's
      // reason to appear somewhere in the message.
      swf::RequirePlayable(swf::OpenMovieFile(c.bytes));
      ADD_FAILURE() << "no error";
    } catch (const swf::MovieFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// A command reads a movie once and gives the header reader the same
// answer it gets from the file itself.
TEST(MovieFile, HeaderFromTheWholeFileAgreesWithTheFileReader) {
  testsupport::TempDir dir;
  for (Compression compression : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
    SCOPED_TRACE(static_cast<int>(compression));
    SwfWriter writer = MovieOfFrames(compression, 40);
    writer.stage = {-40, 4000, 20, 3000};
    // A nonzero fraction together with a negative Xmin tests that both survive the trip through
    // the whole-file reader.
    writer.frameRateFraction = 3;
    const std::string path = dir.File("movie.swf");
    testsupport::WriteFile(path, writer.Build());
    const swf::TSWFHeader fromFile = swf::LoadSwfHeader(path);
    const swf::TSWFHeader fromMovie = swf::MovieHeader(swf::LoadMovieFile(path), path);
    EXPECT_EQ(fromMovie.SignatureText(), fromFile.SignatureText());
    EXPECT_EQ(fromMovie.FileLength, fromFile.FileLength);
    EXPECT_EQ(fromMovie.Xmin, -40);
    EXPECT_EQ(fromMovie.Ymax, fromFile.Ymax);
    EXPECT_EQ(fromMovie.FrameRateFraction, 3);
    EXPECT_EQ(fromMovie.FrameCount, fromFile.FrameCount);
  }

  // Damage inside the head's bytes is the header reader's error either way.
  Bytes spoiled = MovieOfFrames(Compression::kZlib, 40).Build();
  // Byte 10 is the first deflate byte after zlib's two-byte header, so inflating the head's own
  // bytes fails.
  spoiled[10] = 0xFF;
  const std::string path = dir.File("spoiled.swf");
  testsupport::WriteFile(path, spoiled);
  EXPECT_THROW(swf::LoadSwfHeader(path), swf::SwfHeaderError);
  try {
    swf::MovieHeader(swf::LoadMovieFile(path), path);
    ADD_FAILURE() << "no error";
  } catch (const swf::SwfHeaderError& e) {
    // MovieHeader puts the path in front of the reason, the same as LoadSwfHeader does.
    EXPECT_NE(std::string(e.what()).find(path + ": damaged compressed body"), std::string::npos) << e.what();
  }

  try {
    swf::LoadMovieFile(dir.File("absent.swf"));
    ADD_FAILURE() << "no error";
  } catch (const swf::MovieFileError& e) {
    // A missing file is reported by LoadMovieFile as the path followed by ": file not found", with
    // nothing else added.
    EXPECT_EQ(std::string(e.what()), dir.File("absent.swf") + ": file not found");
  }
}

}  // namespace
