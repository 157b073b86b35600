// `swf2pdf info` run as a program: what it prints for movies in every form,
// and how it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace {

using testsupport::Compression;
using testsupport::RunProcess;

// swf2pdf info of the movie `writer` builds; the command succeeds.
testsupport::ProcessResult InfoOf(const testsupport::SwfWriter& writer) {
  // The movie goes into a temporary directory and through the real command; EXPECT_EQ records a
  // bad exit code without stopping, so callers still check the output.
  testsupport::TempDir dir;
  const std::string path = dir.File("movie.swf");
  testsupport::WriteFile(path, writer.Build());
  const auto result = RunProcess(SWF2PDF_CLI_PATH, {"info", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result;
}

TEST(InfoCommand, PrintsTheHeaderOfEveryForm) {
  struct Case {
    Compression compression;
    std::uint8_t version;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {Compression::kNone, 4, {"signature:   FWS", "compression: none", "version:     4"}},
      {Compression::kZlib, 6, {"signature:   CWS", "compression: zlib", "version:     6"}},
      {Compression::kLzma, 13, {"signature:   ZWS", "compression: LZMA", "version:     13"}},
  };
  // Every case writes the same header fields, so only the signature, compression and version lines
  // differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    testsupport::SwfWriter writer;
    writer.compression = c.compression;
    writer.version = c.version;
    writer.stage = {-110, 11000, 0, 8010};
    writer.frameRate = 29;
    writer.frameRateFraction = 248;
    // The header claims 65535 frames while the body holds one ShowFrame, which is the damage
    // expected below.
    writer.frameCount = 65535;
    writer.ShowFrame();
    writer.End();
    const auto result = InfoOf(writer);
    std::vector<std::string> expected = c.lines;
    // 25 in every form because it is the uncompressed length: 15-bit RECT fields (for 11000) take
    // 5 + 60 bits, 9 bytes; frame rate and count add 4, the two empty tags 4, the prefix 8.
    expected.push_back("file length: 25 bytes");
    expected.push_back("stage:       x -110..11000, y 0..8010 twips");
    // Twips divided by 20: (11000 + 110) / 20 = 555.50 and 8010 / 20 = 400.50.
    expected.push_back("stage size:  555.50 x 400.50 pixels");
    // The 8.8 rate is 29 + 248/256 = 29.96875, printed with two decimals.
    expected.push_back("frame rate:  29.97 frames per second (29 + 248/256)");
    expected.push_back("frame count: 65535");
    expected.push_back("scripts:     none");
    // One frame in the body: the header's claim is what info reports.
    expected.push_back("damage:      1 problem; the movie plays what is readable");
    expected.push_back("  the header claims 65535 frames but the movie holds 1; frames 2 to 65535 show what its last "
                       "frame leaves on the stage");
    for (const auto& line : expected) {
      // Appending the newline makes each expectation match up to the line end, not a prefix of a
      // longer value.
      EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << "missing \"" << line << "\" in\n" << result.out;
    }
  }
}

// A movie cut off after its header still plays what arrived; info says what
// is missing, line by line, and succeeds.
TEST(InfoCommand, ListsTheDamageOfACutMovie) {
  testsupport::SwfWriter writer;
  writer.compression = Compression::kZlib;
  writer.version = 10;
  for (int frame = 0; frame < 40; ++frame) {
    // 199 copies of one letter plus a terminating zero make 200 bytes, so every FrameLabel takes a
    // long header; letters cycle through the alphabet.
    testsupport::Bytes label(200, static_cast<std::uint8_t>('a' + frame % 26));
    label.back() = 0;
    writer.AddTag(43, label);  // FrameLabel
    writer.ShowFrame();
  }
  writer.End();
  testsupport::Bytes bytes = writer.Build();
  // The header's length field, little-endian in bytes 4 to 7; bytes[7] is widened before the
  // 24-bit shift so it cannot reach int's sign bit.
  const std::size_t declared = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::size_t>(bytes[7]) << 24);
  // Halving the file keeps the 8-byte prefix but cuts the zlib stream part-way.
  bytes.resize(bytes.size() / 2);
  testsupport::TempDir dir;
  const std::string path = dir.File("cut.swf");
  testsupport::WriteFile(path, bytes);
  const auto result = RunProcess(SWF2PDF_CLI_PATH, {"info", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("damage:      "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("; the movie plays what is readable\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" bytes its header declares"), std::string::npos) << result.out;
  // The report must name the uncompressed length from the header, not the size of the cut file.
  EXPECT_NE(result.out.find("of the " + std::to_string(declared) + " bytes"), std::string::npos) << result.out;
}

// Info says which scripts a movie holds and whether the conversion runs
// them: frame actions are run, ActionScript 3 is not.
TEST(InfoCommand, SaysWhichScriptsRun) {
  struct Case {
    const char* what;
    int tag;
    testsupport::Bytes body;
    const char* line;
  } cases[] = {
      {"frame actions", 12, {0x07, 0x00}, "scripts:     ActionScript 1/2, run while the movie plays\n"},
      {"ActionScript 3 declared", 69, {0x08, 0, 0, 0},
       "scripts:     ActionScript 3, not run: the timeline is drawn without its scripts\n"},
  };
  // Each case puts one script tag in a version 9 movie and checks the single scripts line it leads
  // to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SwfWriter writer;
    writer.version = 9;
    writer.AddTag(c.tag, c.body);
    writer.ShowFrame();
    writer.End();
    const auto result = InfoOf(writer);
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
  }
}

// What reading finds wrong with embedded video: a codec nobody decodes and
// a frame without a picture header.
TEST(InfoCommand, ListsVideoThatCannotBeDecoded) {
  using namespace testsupport;
  // Stream 1 uses codec 9; stream 2 gets one frame starting with the H.263 intra header and one of
  // three bytes with no picture header, so exactly two problems are expected.
  const TestTag tags[] = {VideoStreamTag({.id = 1, .width = 8, .height = 8, .codecId = 9}),
                          VideoStreamTag({.id = 2, .width = 8, .height = 8, .codecId = 2}),
                          VideoFrameTag(2, 0, kH263IntraHeader), VideoFrameTag(2, 1, {1, 2, 3})};
  SwfWriter writer;
  for (const TestTag& tag : tags) writer.AddTag(tag.code, tag.body);
  writer.ShowFrame();
  writer.End();
  const auto result = InfoOf(writer);
  EXPECT_NE(result.out.find("damage:      2 problems; the movie plays what is readable\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("video stream 1 uses codec 9, which cannot be decoded"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("frame 1 of video stream 2 is damaged (no picture header)"), std::string::npos)
      << result.out;
}

TEST(InfoCommand, BadFilesFailWithTheFileAndTheReason) {
  testsupport::TempDir dir;
  // A hundred 'x' bytes carry no SWF signature.
  testsupport::WriteFile(dir.File("text.swf"), testsupport::Bytes(100, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  };
  // Exit code 1 is for a file that cannot be read as a movie, 2 for a wrong command line.
  const Case cases[] = {
      {{"info", dir.File("absent.swf")}, 1, "swf2pdf: " + dir.File("absent.swf") + ": file not found\n"},
      {{"info", dir.File("text.swf")}, 1, "swf2pdf: " + dir.File("text.swf") + ": not a SWF movie\n"},
      {{"info"}, 2, "swf2pdf: MOVIE is required\nusage: swf2pdf info"},
      {{"info", "a.swf", "b.swf"}, 2, "swf2pdf: The following argument was not expected: b.swf\nusage: swf2pdf info"},
  };
  for (const auto& c : cases) {
    const auto result = RunProcess(SWF2PDF_CLI_PATH, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Only a prefix of stderr is compared, since the usage text goes on after its first line.
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
    // Every failure leaves standard output empty.
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace

namespace {

TEST(InfoCommand, ReadsEveryReferenceMovie) {
  const std::string root = SWF2PDF_SHARED_DIR "/corpus/swf-reference";
  // Skips instead of failing when the shared corpus is not installed.
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not found at " << root;
  int movies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string movie = entry.path().string() + "/movie.swf";
    // Only subdirectories holding a movie.swf are run.
    if (!std::filesystem::exists(movie)) continue;
    const auto result = RunProcess(SWF2PDF_CLI_PATH, {"info", movie});
    EXPECT_EQ(result.exitCode, 0) << movie << ": " << result.err;
    EXPECT_NE(result.out.find("frame count: "), std::string::npos) << movie;
    ++movies;
  }
  // Fails when the corpus directory exists but holds no movie, which would otherwise pass without
  // checking anything.
  EXPECT_GT(movies, 0);
}

}  // namespace
