// The default command end to end: the built program converts real movies,
// and outside tools check what it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/demo_movie.h"
#include "tests/support/action_assembler.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

using testsupport::Bytes;
using testsupport::HaveProgram;
using testsupport::RunProcess;
using testsupport::TempDir;

// Runs the built converter (SWF2PDF_CLI_PATH) as a child process through RunProcess on movies
// written into a fresh TempDir. Each test then checks the exit code, text on stdout or stderr, and
// the files left behind. Good movies come from the committed demo, EmptyMovie or
// demo::DemoMovie(n), and broken ones come from kDamages. ExpectSoundPdf is the shared final
// check: qpdf validates the file when it is installed, and pdfinfo must confirm the page count.
// The exit codes the tests expect are 0 for success, 1 when any movie fails, 2 for a usage error
// and 130 after an interrupt.
const std::string kDemo = SWF2PDF_SOURCE_DIR "/examples/demo.swf";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Pages as pdfinfo counts them; -1 when it cannot read the file.
int PdfInfoPages(const std::string& pdf) {
  const auto info = RunProcess("pdfinfo", {pdf});
  if (info.exitCode != 0) return -1;
  const auto at = info.out.find("Pages:");
  if (at == std::string::npos) return -1;
  // "Pages:" is six characters long, so the substring starts right after the colon; stoi skips the
  // padding spaces, so "Pages:          24" gives 24.
  return std::stoi(info.out.substr(at + 6));
}

// qpdf is optional and skipped quietly when absent, but a missing pdfinfo is a failure because the
// page count is what the callers assert. The ASSERT on existence returns only from this helper, so
// the calling test carries on.
void ExpectSoundPdf(const std::string& pdf, int pages) {
  ASSERT_TRUE(Exists(pdf)) << pdf;
  if (HaveProgram("qpdf")) {
    const auto check = RunProcess("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  }
  if (HaveProgram("pdfinfo")) {
    EXPECT_EQ(PdfInfoPages(pdf), pages) << pdf;
  } else {
    ADD_FAILURE() << "pdfinfo is needed to count the pages of " << pdf;
  }
}

// Ends the movie without any ShowFrame, so it has no frames; the "empty" case still expects one
// page and a warning about "no frames".
Bytes EmptyMovie() {
  testsupport::SwfWriter movie;
  movie.SetBackgroundColor(255, 255, 255);
  movie.End();
  return movie.Build();
}

// Movies no player can load, each damaged in its own way.
struct DamageCase {
  const char* name;
  Bytes (*make)();
};

const DamageCase kDamages[] = {
    {"WrongSignature",
     [] {
       Bytes bytes = demo::DemoMovie(3);
       // Overwrites only the first signature byte, so the rest of the file is a well-formed movie.
       bytes[0] = 'X';
       return bytes;
     }},
    {"GarbledCompressedBody",
     [] {
       Bytes bytes = demo::DemoMovie(3);
       // Maps every byte after the first eight through b*7+3 modulo 256 (0x10 becomes 0x73), so
       // the header stays intact and the failure must come from the body.
       for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] * 7 + 3);
       return bytes;
     }},
    {"HeaderCutShort", [] { return Bytes{'F', 'W', 'S', 10, 200}; }},
    {"EmptyFile", [] { return Bytes{}; }},
};

// Picks GarbledCompressedBody by its index, so reordering kDamages changes which damage the
// several-movies test feeds in.
Bytes DamagedMovie() { return kDamages[1].make(); }

// Runs make_demo into the temp directory and compares the result byte for byte with the committed
// examples/demo.swf.
TEST(DemoMovie, GeneratorReproducesTheCommittedFile) {
  ASSERT_TRUE(Exists(kDemo)) << "examples/demo.swf is missing";
  TempDir dir;
  const auto made = RunProcess(MAKE_DEMO_PATH, {dir.File("demo.swf")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(testsupport::ReadFile(dir.File("demo.swf")) == testsupport::ReadFile(kDemo))
      << "examples/demo.swf no longer matches make_demo's output: regenerate it with make_demo";
}

// frames picks the source: a negative value copies the demo, zero writes EmptyMovie, a positive n
// writes DemoMovie(n). pages is the expected count, which is 1 for the empty movie and not 0.
struct GoodMovieCase {
  const char* name;
  int frames;  // -1: the committed demo
  int pages;
};

class ConvertGoodMovie : public testing::TestWithParam<GoodMovieCase> {};

TEST_P(ConvertGoodMovie, WritesOnePagePerFrameNextToTheMovie) {
  TempDir dir;
  // The movie is named after the case, so its PDF is predicted as the same name with .pdf in the
  // same directory.
  const std::string movie = dir.File(std::string(GetParam().name) + ".swf");
  if (GetParam().frames < 0) {
    std::filesystem::copy_file(kDemo, movie);
  } else if (GetParam().frames == 0) {
    testsupport::WriteFile(movie, EmptyMovie());
  } else {
    testsupport::WriteFile(movie, demo::DemoMovie(GetParam().frames));
  }
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string pdf = dir.File(std::string(GetParam().name) + ".pdf");
  // stdout must name the full path of the PDF that was written.
  EXPECT_NE(run.out.find(pdf), std::string::npos) << run.out;
  // stderr is not a terminal here: no progress line ("frame N of M"; the
  // empty movie's warning speaks of "no frames").
  EXPECT_EQ(run.err.find("frame "), std::string::npos) << run.err;
  ExpectSoundPdf(pdf, GetParam().pages);
}

// The name lambda turns each case into a test suffix such as /demo; the committed demo is expected
// to give 24 pages.
INSTANTIATE_TEST_SUITE_P(Movies, ConvertGoodMovie,
                         testing::Values(GoodMovieCase{"demo", -1, 24},
                                         GoodMovieCase{"empty", 0, 1},
                                         GoodMovieCase{"three", 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertCommand, OutputOptionPutsTheOneMovieThere) {
  TempDir dir;
  const std::string out = dir.File("elsewhere/named.pdf");
  // The directory is created beforehand; this test does not ask the program to create missing
  // directories for -o.
  std::filesystem::create_directories(dir.File("elsewhere"));
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {kDemo, "-o", out});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSoundPdf(out, 24);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class ConvertUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ConvertUsage, ExitsTwoAndConvertsNothing) {
  TempDir dir;
  std::vector<std::string> args;
  for (const auto& arg : GetParam().args) args.push_back(arg == "DIR" ? dir.path() : arg);
  const auto run = RunProcess(SWF2PDF_CLI_PATH, args);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("usage: swf2pdf"), std::string::npos) << run.err;
  // Nothing at all may have been written into the temporary directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertUsage,
    testing::Values(UsageCase{"OutputWithTwoMovies", {kDemo, kDemo, "-o", "DIR/x.pdf"}},
                    UsageCase{"OutputWithoutValue", {kDemo, "-o"}},
                    UsageCase{"UnknownOption", {kDemo, "--fast"}},
                    UsageCase{"OnlyAnOption", {"-o", "DIR/x.pdf"}}),
    [](const auto& info) { return std::string(info.param.name); });

class ConvertDamagedMovie : public testing::TestWithParam<DamageCase> {};

TEST_P(ConvertDamagedMovie, FailsNamingTheMovieAndWritesNothing) {
  TempDir dir;
  const std::string movie = dir.File("broken.swf");
  testsupport::WriteFile(movie, GetParam().make());
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {movie});
  // Damage is a failure (exit 1) rather than a usage error (2), and stderr must carry the movie's
  // full path.
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find(movie), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(dir.File("broken.pdf")));
}

INSTANTIATE_TEST_SUITE_P(Damages, ConvertDamagedMovie, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A movie cut off halfway converts what arrived, and the program says that
// the movie is damaged instead of passing the file off as whole.
TEST(ConvertCommand, CutMovieConvertsWithAWarning) {
  TempDir dir;
  Bytes bytes = demo::DemoMovie(6);
  // Keeps the first two thirds of the bytes, multiplying before dividing (900 bytes gives 600), so
  // the cut falls inside the frame data.
  bytes.resize(bytes.size() * 2 / 3);
  testsupport::WriteFile(dir.File("cut.swf"), bytes);
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {dir.File("cut.swf")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("swf2pdf: " + dir.File("cut.swf") + ": warning: the movie is damaged ("), std::string::npos)
      << run.err;
  // The cut movie is still expected to produce all six pages.
  ExpectSoundPdf(dir.File("cut.pdf"), 6);

  // A whole movie gets no warning.
  testsupport::WriteFile(dir.File("whole.swf"), demo::DemoMovie(2));
  const auto whole = RunProcess(SWF2PDF_CLI_PATH, {dir.File("whole.swf")});
  EXPECT_EQ(whole.exitCode, 0);
  // Without a terminal and without damage, stderr must be completely empty.
  EXPECT_EQ(whole.err, "");
}

// What a movie's scripts report is a warning of its own, not damage; their
// trace lines appear with -v only, in the report too.
TEST(ConvertCommand, ScriptWarningsAndTraces) {
  TempDir dir;
  testsupport::SwfWriter writer;
  writer.version = 8;
  testsupport::ActionAssembler script;
  script.Push({"traced line"}).Trace();
  script.GetUrl("http://example.com/", "_blank");
  // The assembled script becomes a tag with code 12, placed before ShowFrame so it belongs to the
  // only frame.
  writer.AddTag(12, script.Build());
  writer.ShowFrame();
  writer.End();
  const std::string movie = dir.File("scripted.swf");
  testsupport::WriteFile(movie, writer.Build());
  const std::string warning = "swf2pdf: " + movie +
                              ": warning: its scripts reported: a script asked to open http://example.com/; the "
                              "conversion opens nothing\n";

  const auto plain = RunProcess(SWF2PDF_CLI_PATH, {movie});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  // An exact match: without -v the trace line must not appear, only the single warning about the
  // requested URL.
  EXPECT_EQ(plain.err, warning);

  // -v and --report are given together, so the trace must reach both stderr and the report file.
  const auto verbose = RunProcess(SWF2PDF_CLI_PATH, {movie, "-v", "--report", dir.File("report.jsonl")});
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_NE(verbose.err.find(warning), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("  trace: traced line\n"), std::string::npos) << verbose.err;
  // Script messages must never be worded as damage to the movie.
  EXPECT_EQ(verbose.err.find("damaged"), std::string::npos) << verbose.err;
  const Bytes report = testsupport::ReadFile(dir.File("report.jsonl"));
  // The report is JSON lines, so the trace text appears as a quoted JSON string.
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"trace: traced line\""), std::string::npos);
}

// A movie named without a directory is looked for in the working directory.
TEST(ConvertCommand, BareMovieNameConvertsInTheWorkingDirectory) {
  TempDir dir;
  testsupport::WriteFile(dir.File("bare.swf"), demo::DemoMovie(2));
  // The shell changes into the temp directory first, so the program sees only the bare name
  // "bare.swf".
  const auto run = RunProcess("/bin/sh", {"-c", "cd '" + dir.path() + "' && exec '" SWF2PDF_CLI_PATH "' bare.swf"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSoundPdf(dir.File("bare.pdf"), 2);
}

TEST(ConvertCommand, OneBadMovieAmongSeveralLeavesTheOthersConverted) {
  TempDir dir;
  testsupport::WriteFile(dir.File("first.swf"), demo::DemoMovie(2));
  testsupport::WriteFile(dir.File("broken.swf"), DamagedMovie());
  testsupport::WriteFile(dir.File("last.swf"), EmptyMovie());
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {dir.File("first.swf"), dir.File("broken.swf"),
                                                 dir.File("missing.swf"), dir.File("last.swf")});
  // One failure anywhere makes the whole run exit 1, yet the remaining movies are still processed
  // in order.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(dir.File("broken.swf")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(dir.File("missing.swf")), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(dir.File("broken.pdf")));
  EXPECT_FALSE(Exists(dir.File("missing.pdf")));
  ExpectSoundPdf(dir.File("first.pdf"), 2);
  // last.swf is the empty movie, so its PDF has one page.
  ExpectSoundPdf(dir.File("last.pdf"), 1);
}

TEST(ConvertCommand, RefusesToReplaceTheMovieWithItsPdf) {
  TempDir dir;
  const std::string movie = dir.File("film.pdf");  // a movie with a .pdf name
  const Bytes original = demo::DemoMovie(2);
  testsupport::WriteFile(movie, original);
  struct {
    std::vector<std::string> args;
  } cases[] = {{{movie}}, {{movie, "-o", movie}}, {{movie, "-o", dir.path() + "/./film.pdf"}}};
  for (const auto& c : cases) {
    const auto run = RunProcess(SWF2PDF_CLI_PATH, c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.back();
    EXPECT_NE(run.err.find(movie), std::string::npos) << run.err;
    // Checked after each run, so the second and third cases also prove that the earlier runs left
    // the movie intact.
    EXPECT_TRUE(testsupport::ReadFile(movie) == original) << "the movie was overwritten";
  }
}

// Two movies whose PDFs would be one file: an error naming both before
// anything is written, so neither PDF replaces the other.
TEST(ConvertCommand, TwoMoviesWithTheSamePdfNameAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  testsupport::WriteFile(dir.File("clip.swf"), demo::DemoMovie(2));
  testsupport::WriteFile(dir.File("clip.spl"), EmptyMovie());
  const auto run = RunProcess(SWF2PDF_CLI_PATH, {dir.File("clip.swf"), dir.File("clip.spl")});
  // The clash is refused as a failure (exit 1), and clip.swf is not converted either.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(dir.File("clip.swf") + " and " + dir.File("clip.spl") + " would both be written to " +
                         dir.File("clip.pdf")),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists(dir.File("clip.pdf")));
}

// Ctrl-C during a long conversion: "cancelled", exit 130, no PDF.
TEST(ConvertCommand, InterruptCancelsWithoutWritingThePdf) {
  // --preserve-status makes timeout exit with the program's own status; 130 is 128 plus SIGINT's
  // number 2. The test relies on a 2000-frame movie still converting after 1.5 seconds.
  if (!HaveProgram("timeout")) GTEST_SKIP() << "timeout (coreutils) is needed to send the interrupt";
  TempDir dir;
  testsupport::WriteFile(dir.File("long.swf"), demo::DemoMovie(2000));
  const auto run =
      RunProcess("timeout", {"--preserve-status", "-s", "INT", "1.5", SWF2PDF_CLI_PATH, dir.File("long.swf")});
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_NE(run.err.find(dir.File("long.swf") + ": cancelled"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(dir.File("long.pdf")));
}

// On a terminal the progress line counts the frames with a rate and the
// time left, rewritten in place, and a summary closes the run.
TEST(ConvertCommand, ProgressLineOnlyOnATerminal) {
  // script runs the program under a pseudo-terminal; -q silences script's own messages, -e returns
  // the program's exit code, -c gives the command, and the typescript goes to /dev/null, so the
  // terminal output arrives on run.out.
  if (!HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is needed for a terminal";
  TempDir dir;
  testsupport::WriteFile(dir.File("three.swf"), demo::DemoMovie(3));
  const auto run = RunProcess("script", {"-qec", std::string("'" SWF2PDF_CLI_PATH "' '") + dir.File("three.swf") + "'",
                                         "/dev/null"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  for (const char* step : {"three.swf: 1/3 frames  33%", "three.swf: 3/3 frames 100%"}) {
    // dir.File is applied to each fragment because the progress line prints the movie's full path.
    EXPECT_NE(run.out.find(dir.File(step)), std::string::npos) << step << "\n" << run.out;
  }
  // Only the start of the rate and time-left text is fixed, so the exact speed does not matter.
  EXPECT_NE(run.out.find(" fps  ETA 0:0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("swf2pdf: 1 converted, 0 failed, 0 skipped; 3 pages in "), std::string::npos) << run.out;
  ExpectSoundPdf(dir.File("three.pdf"), 3);
}

}  // namespace
