// Hostile movies (tests/support/hostile_movies.h) through the real
// program: each finishes with its warning or a clear error naming the
// movie, and writes a sound PDF or nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/hostile_movies.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

using testsupport::HaveProgram;
using testsupport::HostileKind;
using testsupport::RunProcess;
using testsupport::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void ExpectSoundPdf(const std::string& pdf) {
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  if (!HaveProgram("qpdf")) {
    ADD_FAILURE() << "qpdf is needed to check " << pdf;
    return;
  }
  const auto check = RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// Movies whose frame is more drawing work than a frame may take: the
// conversion draws the objects without the effects that did not fit and
// says so, naming the frame.
TEST(HostileMovies, CostlyEffectsConvertWithAWarningNamingTheFrame) {
  TempDir dir;
  for (HostileKind kind : {HostileKind::kFilterChain, HostileKind::kFilterFan, HostileKind::kNestedFilteredClips,
                           HostileKind::kMaskFan, HostileKind::kBlendFan}) {
    const testsupport::HostileMovie hostile = testsupport::MakeHostileMovie(kind);
    SCOPED_TRACE(hostile.name);
    const std::string movie = dir.File(hostile.name + ".swf");
    const std::string pdf = dir.File(hostile.name + ".pdf");
    testsupport::WriteFile(movie, hostile.bytes);
    const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie, "-o", pdf, "--verbose"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "  frame 1: the frame's effects need more drawing work than one frame may take; "))
        << run.err;
    ExpectSoundPdf(pdf);
  }
}

// The same warning from `render`, which counts frames from 0 as --frame
// does.
TEST(HostileMovies, RenderWarnsLikeTheConversion) {
  TempDir dir;
  const std::string movie = dir.File("chain.swf");
  testsupport::WriteFile(movie, testsupport::MakeHostileMovie(HostileKind::kFilterChain).bytes);
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {"render", movie, "--frame", "0", "-o", dir.File("chain.png")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "swf2pdf: " + movie + ": warning: frame 0: the frame's effects need more drawing "
                                "work than one frame may take; "))
      << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("chain.png")));
}

TEST(HostileMovies, AHeaderClaimingFramesTheBodyLacksIsReportedByInfoAndTheConversion) {
  TempDir dir;
  const std::string movie = dir.File("lying.swf");
  testsupport::WriteFile(movie, testsupport::MakeHostileMovie(HostileKind::kLyingFrameCount).bytes);
  const std::string claim = "the header claims 65535 frames but the movie holds 1; frames 2 to 65535 show what its "
                            "last frame leaves on the stage";
  const auto info = RunProcess(SWF2PDF_CLI_PATH, {"info", movie});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "frame count: 65535\n")) << info.out;
  EXPECT_TRUE(Contains(info.out, "  " + claim + "\n")) << info.out;

  const std::string pdf = dir.File("lying.pdf");
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie, "-o", pdf, "--frames", "1-3", "--verbose"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "  " + claim + "\n")) << run.err;
  ExpectSoundPdf(pdf);
}

// Stages no page can be made of: an error naming the movie and the size,
// before anything is written.
TEST(HostileMovies, HugeAndEmptyStagesAreRefusedNamingTheMovie) {
  TempDir dir;
  struct Case {
    const char* name;
    testsupport::Bytes bytes;
    const char* message;
  };
  auto reversed = [] {
    testsupport::SwfWriter swf;
    swf.stage = {11000, 0, 0, 8000};
    swf.ShowFrame();
    swf.End();
    return swf.Build();
  };
  const Case cases[] = {
      {"huge", testsupport::MakeHostileMovie(HostileKind::kHugeStage).bytes,
       ": the stage is too large: its frames would be 107374182 x 107374182 pixels, more than the 33554432 pixels a "
       "frame may have"},
      {"reversed", reversed(),
       ": the stage is empty or reversed (frames of -1100 x 800 pixels); a page needs a stage of at least 1 x 1 "
       "pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = dir.File(std::string(c.name) + ".swf");
    const std::string pdf = dir.File(std::string(c.name) + ".pdf");
    testsupport::WriteFile(movie, c.bytes);
    const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie, "-o", pdf});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, movie + c.message)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
}

TEST(HostileMovies, AMovieOfNoFramesGivesOneBlankPageAndSaysSo) {
  TempDir dir;
  testsupport::SwfWriter swf;
  swf.frameCount = 0;
  swf.End();
  const std::string movie = dir.File("none.swf");
  const std::string pdf = dir.File("none.pdf");
  testsupport::WriteFile(movie, swf.Build());
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie, "-o", pdf, "--verbose"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "the header claims no frames; the PDF has one blank page")) << run.err;
  ExpectSoundPdf(pdf);
}

// A 21-byte movie (a whole header, a frame and an End tag) is too short
// for the header reader of the conversion and `info`; `render` refuses it
// alike instead of drawing it.
TEST(HostileMovies, EveryCommandRefusesAMovieTooShortAlike) {
  TempDir dir;
  const std::string movie = dir.File("short.swf");
  const testsupport::Bytes bytes{'F', 'W', 'S', 10, 21, 0, 0, 0, 0x00, 0, 12, 1, 0,
                                 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00};
  ASSERT_EQ(bytes.size(), 21u);
  testsupport::WriteFile(movie, bytes);
  const std::vector<std::vector<std::string>> commands = {
      {movie, "-o", dir.File("short.pdf")},
      {"info", movie},
      {"render", movie, "--frame", "0", "-o", dir.File("short.png")},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const auto run = RunProcess(SWF2PDF_CLI_PATH, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, movie + ": file too short")) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("short.pdf")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("short.png")));
}

}  // namespace
