// The command line as a table: each row is a command run in a fresh
// directory of movies, with its exit code, what it prints and the files it
// leaves, checked by outside tools (pdfinfo, qpdf).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "examples/demo_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProcess;
using testsupport::TempDir;

// Runs the program in `dir`, so that the table's paths are relative.
testsupport::ProcessResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  // The directory and each argument are wrapped in single quotes so that names with spaces stay
  // one word, and exec puts the program in the shell's place so the exit code and both streams are
  // its own. SWF2PDF_CLI_PATH is joined to the quote literals beside it, so it must be a string
  // literal.
  std::string command = "cd '" + dir.path() + "' && exec '" SWF2PDF_CLI_PATH "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return RunProcess("/bin/sh", {"-c", command});
}

// The value of one "Name:   value" line of pdfinfo's report of `pdf`.
std::string PdfInfo(const std::string& pdf, const std::string& field) {
  // pdfinfo prints one "Name:   value" line per field; if it prints nothing, every field comes
  // back unfound.
  const auto info = RunProcess("pdfinfo", {pdf});
  // With the newline in front, the match must start a line, so the field name cannot be found
  // inside another line's text.
  const auto at = info.out.find("\n" + field + ":");
  // The first line has no newline before it, hence the second test; a field on neither gives "(no
  // Pages)" and the like, which fails the comparison with a readable value.
  if (at == std::string::npos && info.out.rfind(field + ":", 0) != 0) return "(no " + field + ")";
  // Skip the newline when there is one, then the name and its colon, then the padding. For
  // "\nPages:          3\n" with `at` on the newline, at + 1 + 5 + 1 points just past the colon
  // and the skip lands on "3".
  const std::size_t start = info.out.find_first_not_of(' ', (at == std::string::npos ? 0 : at + 1) + field.size() + 1);
  // Up to the next newline; on a last line without one, find gives npos and substr takes the rest
  // of the text.
  return info.out.substr(start, info.out.find('\n', start) - start);
}

// A file the command must leave: a PDF of `pages` pages (and pdfinfo
// fields), a file of the given text, or nothing at all (`pages` -1).
struct Leaves {
  // Relative to the run's directory, as TempDir::File resolves it.
  std::string file;
  // -1: the file must not exist; 0: the file must hold exactly `text`; above 0: a PDF that qpdf
  // accepts with this many pages.
  int pages = 0;
  // Each entry goes through PdfInfo, so a field missing from the report fails as "(no Field)".
  std::map<std::string, std::string> info;  // pdfinfo field -> value
  std::string text;                         // for files that are not PDFs
};
// With an empty info map only qpdf and the page count are checked.
Leaves Pdf(std::string file, int pages, std::map<std::string, std::string> info = {}) {
  return {std::move(file), pages, std::move(info), {}};
}
Leaves Absent(std::string file) { return {std::move(file), -1, {}, {}}; }
// For a file made before the run, this shows the run left it as it was, as --no-overwrite and a
// rejected input must.
Leaves Unchanged(std::string file, std::string text) { return {std::move(file), 0, {}, std::move(text)}; }

struct LineCase {
  // Also the test's name, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  // Files before the run: "x.swf" = N makes a movie of N frames; a name
  // ending in "/" makes a directory; other files get their text.
  std::map<std::string, int> movies;
  // A name ending in "/" only makes that directory; its text is ignored.
  std::map<std::string, std::string> others;
  // Passed to the program in order, after the shell has changed to the run's directory.
  std::vector<std::string> args;
  // The rows use 0 for success, 1 when a movie or path failed and 2 for usage errors.
  int exitCode;
  std::vector<std::string> out;  // fragments of stdout ("" alone: stdout empty)
  std::vector<std::string> err;  // fragments of stderr ("" alone: stderr empty)
  // Only these files are checked; an empty list checks none.
  std::vector<Leaves> leaves;
};

// Fragments are sought anywhere in the stream and in any order. A lone empty fragment instead
// demands an empty stream, and an empty list checks nothing, as the rows with {} for stdout do.
void ExpectFragments(const std::string& stream, const std::vector<std::string>& fragments, const char* which) {
  if (fragments.size() == 1 && fragments.front().empty()) {
    EXPECT_EQ(stream, "") << which;
    return;
  }
  for (const std::string& fragment : fragments) {
    EXPECT_NE(stream.find(fragment), std::string::npos) << which << " lacks \"" << fragment << "\":\n" << stream;
  }
}

// Each instance gets one LineCase row through GetParam.
class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, ExitCodeOutputAndFiles) {
  const LineCase& c = GetParam();
  // A fresh directory per row, so no row sees another's files.
  TempDir dir;
  for (const auto& [name, frames] : c.movies) {
    // Movie names may hold directories, as "m/sub/c.swf" does; for "a.swf" the parent is the
    // temporary directory itself and nothing is made.
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    testsupport::WriteFile(dir.File(name), demo::DemoMovie(frames));
  }
  for (const auto& [name, text] : c.others) {
    // For "empty/" the path ends in a separator, so its parent_path is the directory "empty"
    // itself, which this call makes.
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    // Only plain files get their text; for a trailing "/" the directory made above is all there
    // is.
    if (name.back() != '/') testsupport::WriteFile(dir.File(name), testsupport::Bytes(text.begin(), text.end()));
  }
  const auto run = RunIn(dir, c.args);
  // Stderr is printed on a wrong exit code, as the program says there why it stopped.
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  ExpectFragments(run.out, c.out, "stdout");
  ExpectFragments(run.err, c.err, "stderr");
  for (const Leaves& leaves : c.leaves) {
    // Each checked file gets its own trace, so a failure names it.
    SCOPED_TRACE(leaves.file);
    const std::string path = dir.File(leaves.file);
    // Absent rows show that an error wrote nothing, as a.pdf after "--frames 3-1".
    if (leaves.pages < 0) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    // ASSERT ends this row here, since every check below reads the file.
    ASSERT_TRUE(fs::exists(path));
    // Byte for byte: "kept" after --no-overwrite, or the PDF given as a movie after the failed
    // run.
    if (leaves.pages == 0) {
      const auto bytes = testsupport::ReadFile(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), leaves.text);
      continue;
    }
    // qpdf must accept the file before pdfinfo's page count and fields are compared.
    const auto check = RunProcess("qpdf", {"--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(PdfInfo(path, "Pages"), std::to_string(leaves.pages));
    for (const auto& [field, value] : leaves.info) EXPECT_EQ(PdfInfo(path, field), value) << field;
  }
}

// A short PDF text for the row that passes a PDF as a movie: the run must fail with "not a SWF
// movie" and leave this text as it was.
const std::string kRealPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

// Page counts follow from the frame lists: "2-3,6" on 6 frames picks frames 2, 3 and 6, so 3
// pages; "5-" picks 5 and 6, so 2; "7-" on 3 frames picks none and exits 1. The default page of
// 1100 x 800 pts is twice the 550 x 400 stage that --page-size stage gives, and A4 comes out 842 x
// 595 for this wide stage. Rows with an empty leaves list check only the exit code and streams.
const LineCase kCases[] = {
    // Conversions and where their PDFs go.
    {"ConvertWordMayBeWritten", {{"a.swf", 2}}, {}, {"convert", "a.swf"}, 0, {"wrote a.pdf"}, {""},
     {Pdf("a.pdf", 2, {{"Title", "a.swf"}, {"Page size", "1100 x 800 pts"}})}},
    {"LongOutputOptionWithEquals", {{"a.swf", 2}}, {}, {"a.swf", "--output=b.pdf"}, 0, {"wrote b.pdf"}, {""},
     {Pdf("b.pdf", 2), Absent("a.pdf")}},
    {"DirectoryConvertsItsMovies", {{"m/a.swf", 2}, {"m/b.SWF", 3}, {"m/sub/c.swf", 1}}, {{"m/notes.txt", "x"}}, {"m"},
     0, {"wrote m/a.pdf", "wrote m/b.pdf"}, {""}, {Pdf("m/a.pdf", 2), Pdf("m/b.pdf", 3), Absent("m/sub/c.pdf")}},
    {"RecursiveTreeMirroredInOutputDir", {{"m/a.swf", 2}, {"m/sub/deep/c.swf", 1}}, {}, {"-r", "m", "-d", "out"}, 0,
     {"wrote out/a.pdf", "wrote out/sub/deep/c.pdf"}, {""},
     {Pdf("out/a.pdf", 2), Pdf("out/sub/deep/c.pdf", 1), Absent("m/a.pdf")}},
    {"OutputDirForMoviesGivenOneByOne", {{"a.swf", 2}, {"x/b.swf", 1}}, {}, {"a.swf", "x/b.swf", "--output-dir=pdfs"},
     0, {}, {""}, {Pdf("pdfs/a.pdf", 2), Pdf("pdfs/b.pdf", 1), Absent("a.pdf")}},
    {"ParallelJobs", {{"a.swf", 2}, {"b.swf", 3}, {"c.swf", 1}}, {}, {"-j", "2", "a.swf", "b.swf", "c.swf"}, 0,
     {"wrote a.pdf", "wrote b.pdf", "wrote c.pdf"}, {""}, {Pdf("a.pdf", 2), Pdf("b.pdf", 3), Pdf("c.pdf", 1)}},
    // What goes on the pages.
    {"FrameListSelectsPages", {{"a.swf", 6}}, {}, {"a.swf", "--frames", "2-3,6"}, 0, {}, {""}, {Pdf("a.pdf", 3)}},
    {"FrameListOpenAtTheEnd", {{"a.swf", 6}}, {}, {"a.swf", "--frames=5-"}, 0, {}, {""}, {Pdf("a.pdf", 2)}},
    {"PageSizeStage", {{"a.swf", 1}}, {}, {"a.swf", "--page-size", "stage"}, 0, {}, {""},
     {Pdf("a.pdf", 1, {{"Page size", "550 x 400 pts"}})}},
    {"PageSizeA4TurnsWithTheFrame", {{"a.swf", 1}}, {}, {"a.swf", "--page-size", "a4"}, 0, {}, {""},
     {Pdf("a.pdf", 1, {{"Page size", "842 x 595 pts (A4)"}})}},
    {"PageSizeLetter", {{"a.swf", 1}}, {}, {"a.swf", "--page-size=letter"}, 0, {}, {""},
     {Pdf("a.pdf", 1, {{"Page size", "792 x 612 pts (letter)"}})}},
    {"DocumentInformation", {{"a.swf", 1}}, {},
     {"a.swf", "--title", "Annual report", "--author", "R. Writer", "--subject", "Results", "--keywords", "flash, pdf"},
     0, {}, {""},
     {Pdf("a.pdf", 1, {{"Title", "Annual report"}, {"Author", "R. Writer"}, {"Subject", "Results"},
                       {"Keywords", "flash, pdf"}})}},
    {"VectorPages", {{"a.swf", 3}}, {}, {"a.swf", "--vector", "--page-size", "stage", "--title", "Vectors"}, 0,
     {"wrote a.pdf"}, {""},
     {Pdf("a.pdf", 3, {{"Title", "Vectors"}, {"Page size", "550 x 400 pts"}, {"Creator", "swf2pdf " SWF2PDF_VERSION}})}},
    {"VectorPagesWithIslandResolution", {{"a.swf", 2}}, {}, {"a.swf", "--vector", "--island-resolution", "0.5"}, 0,
     {"wrote a.pdf"}, {""}, {Pdf("a.pdf", 2, {{"Page size", "1100 x 800 pts"}})}},
    // Re-running a batch, and how much is said.
    {"NoOverwriteSkipsExistingPdfs", {{"a.swf", 2}, {"b.swf", 1}}, {{"a.pdf", "kept"}},
     {"--no-overwrite", "a.swf", "b.swf"}, 0, {"skipped a.swf: a.pdf exists (--no-overwrite)", "wrote b.pdf"}, {""},
     {Unchanged("a.pdf", "kept"), Pdf("b.pdf", 1)}},
    {"OverwriteIsTheDefault", {{"a.swf", 2}}, {{"a.pdf", "old"}}, {"a.swf", "--no-overwrite", "--overwrite"}, 0,
     {"wrote a.pdf"}, {""}, {Pdf("a.pdf", 2)}},
    {"QuietPrintsNothing", {{"a.swf", 2}}, {}, {"-q", "a.swf"}, 0, {""}, {""}, {Pdf("a.pdf", 2)}},
    {"VerboseSaysWhatEachMovieGaveWithoutATerminal", {{"a.swf", 2}}, {}, {"a.swf", "-v"}, 0, {"wrote a.pdf"},
     {"a.swf: 2 pages in ", "swf2pdf: 1 converted, 0 failed, 0 skipped; 2 pages in "}, {Pdf("a.pdf", 2)}},
    // Clear errors.
    {"PdfGivenAsAMovie", {}, {{"doc.pdf", kRealPdf}}, {"doc.pdf"}, 1, {""}, {"swf2pdf: doc.pdf: not a SWF movie"},
     {Unchanged("doc.pdf", kRealPdf)}},
    {"MissingMovieAmongGoodOnes", {{"a.swf", 1}}, {}, {"gone.swf", "a.swf"}, 1, {"wrote a.pdf"},
     {"swf2pdf: gone.swf: file not found"}, {Pdf("a.pdf", 1)}},
    {"DirectoryWithoutMovies", {}, {{"empty/", ""}}, {"empty"}, 1, {""},
     {"swf2pdf: empty: is a directory without .swf movies (-r also looks in its subdirectories)"}, {}},
    {"OutputNamesADirectory", {{"a.swf", 1}}, {{"out/", ""}}, {"a.swf", "-o", "out"}, 1, {""},
     {"swf2pdf: out: is a directory; -d DIR puts PDFs in a directory"}, {Absent("a.pdf")}},
    {"FramesBeyondTheMovie", {{"a.swf", 3}}, {}, {"a.swf", "--frames", "7-"}, 1, {""},
     {"a.swf: frames 7- select no frame of a movie of 3 frames"}, {Absent("a.pdf")}},
    // Usage errors: exit 2 with the usage line, nothing written.
    {"FrameListRunningBackwards", {{"a.swf", 3}}, {}, {"a.swf", "--frames", "3-1"}, 2, {""},
     {"\"3-1\" runs backwards", "usage: swf2pdf [convert] MOVIE|DIR..."}, {Absent("a.pdf")}},
    {"QualityOutOfRange", {{"a.swf", 1}}, {}, {"a.swf", "--quality", "101"}, 2, {""}, {"--quality", "usage: swf2pdf"},
     {Absent("a.pdf")}},
    {"UnknownPageSize", {{"a.swf", 1}}, {}, {"a.swf", "--page-size", "A5"}, 2, {""},
     {"must be double, stage, A4 or letter"}, {Absent("a.pdf")}},
    {"UnknownOption", {{"a.swf", 1}}, {}, {"a.swf", "--fast"}, 2, {""}, {"--fast", "usage: swf2pdf"}, {Absent("a.pdf")}},
    {"OutputAndOutputDirTogether", {{"a.swf", 1}}, {}, {"a.swf", "-o", "x.pdf", "-d", "y"}, 2, {""}, {"usage: swf2pdf"},
     {Absent("x.pdf")}},
    {"OutputForSeveralMovies", {{"m/a.swf", 1}, {"m/b.swf", 1}}, {}, {"m", "-o", "x.pdf"}, 2, {""},
     {"-o names one PDF, but 2 movies were given"}, {Absent("x.pdf")}},
    {"QuietAndVerboseTogether", {{"a.swf", 1}}, {}, {"a.swf", "-q", "-v"}, 2, {""}, {"usage: swf2pdf"}, {}},
    {"NoJobs", {{"a.swf", 1}}, {}, {"a.swf", "-j", "0"}, 2, {""}, {"--jobs"}, {Absent("a.pdf")}},
    {"NegativeThreads", {{"a.swf", 1}}, {}, {"a.swf", "--threads", "-1"}, 2, {""}, {"--threads", "usage: swf2pdf"},
     {Absent("a.pdf")}},
    {"IslandResolutionWithoutVector", {{"a.swf", 1}}, {}, {"a.swf", "--island-resolution", "4"}, 2, {""},
     {"--island-resolution", "--vector", "usage: swf2pdf"}, {Absent("a.pdf")}},
    {"IslandResolutionOutOfRange", {{"a.swf", 1}}, {}, {"a.swf", "--vector", "--island-resolution", "0.1"}, 2, {""},
     {"--island-resolution", "usage: swf2pdf"}, {Absent("a.pdf")}},
    {"IslandResolutionNotANumber", {{"a.swf", 1}}, {}, {"a.swf", "--vector", "--island-resolution=sharp"}, 2, {""},
     {"--island-resolution", "usage: swf2pdf"}, {Absent("a.pdf")}},
    {"BothOutputsOnStandardOutput", {{"a.swf", 1}}, {}, {"a.swf", "-o", "-", "--report", "-"}, 2, {""},
     {"cannot both use standard output"}, {}},
    // Help and version.
    {"HelpListsCommandsAndConvertOptions", {}, {}, {"help"}, 0,
     {"usage: swf2pdf [convert] MOVIE|DIR...", "render", "images", "info", "--page-size", "--no-overwrite", "--vector",
      "--island-resolution N"},
     {""}, {}},
    {"HelpOfOneCommand", {}, {}, {"help", "images"}, 0, {"usage: swf2pdf images", "--option", "--mode", "Flate"},
     {""}, {}},
    {"HelpOfAnUnknownCommand", {}, {}, {"help", "nope"}, 2, {""}, {"no command named \"nope\""}, {}},
    {"CommandHelpOption", {}, {}, {"render", "--help"}, 0, {"--page N", "--frame N"}, {""}, {}},
    {"Version", {}, {}, {"--version"}, 0, {"swf2pdf "}, {""}, {}},
    // render and info.
    {"RenderNamesTheFrameBeyondTheMovie", {{"a.swf", 3}}, {}, {"render", "a.swf", "--frame", "5", "-o", "f.png"}, 0,
     {""}, {"swf2pdf: note: a.swf has 3 frames; frame 5 is drawn as a player shows it"}, {}},
    {"RenderWantsAPngName", {{"a.swf", 3}}, {}, {"render", "a.swf", "--page", "1", "-o", "f.jpg"}, 2, {""},
     {"render writes PNG pictures"}, {Absent("f.jpg")}},
    {"RenderFrameOrPageNotBoth", {{"a.swf", 3}}, {}, {"render", "a.swf", "--page", "1", "--frame", "0", "-o", "f.png"},
     2, {""}, {"usage: swf2pdf render"}, {Absent("f.png")}},
    {"RenderPageZero", {{"a.swf", 3}}, {}, {"render", "a.swf", "--page", "0", "-o", "f.png"}, 2, {""}, {"--page"},
     {Absent("f.png")}},
    {"InfoOfADirectory", {}, {{"m/", ""}}, {"info", "m"}, 1, {""}, {"swf2pdf: m: is a directory"}, {}},
};

// The lambda names each instance after its row, giving names such as
// Table/CommandLine.ExitCodeOutputAndFiles/ParallelJobs.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --page N is the frame of PDF page N: the picture of --frame N - 1.
TEST(RenderCommand, PageCountsFromOneLikeThePdf) {
  TempDir dir;
  testsupport::WriteFile(dir.File("a.swf"), demo::DemoMovie(6));
  // Pages count from 1 and frames from 0, so --page 4 and --frame 3 must give the same PNG bytes.
  ASSERT_EQ(RunIn(dir, {"render", "a.swf", "--page", "4", "-o", "page.png"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"render", "a.swf", "--frame", "3", "-o", "frame.png"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"render", "a.swf", "--frame", "0", "-o", "first.png"}).exitCode, 0);
  EXPECT_TRUE(testsupport::ReadFile(dir.File("page.png")) == testsupport::ReadFile(dir.File("frame.png")));
  // Frame 0 must differ, so the equality above cannot hold merely because every frame looks alike.
  EXPECT_FALSE(testsupport::ReadFile(dir.File("page.png")) == testsupport::ReadFile(dir.File("first.png")));
}

// -o - writes the PDF itself to standard output and nothing else there.
TEST(ConvertCommand, OutputDashWritesThePdfToStandardOutput) {
  TempDir dir;
  testsupport::WriteFile(dir.File("a.swf"), demo::DemoMovie(3));
  const auto run = RunIn(dir, {"a.swf", "-o", "-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // rfind at position 0 tests that stdout begins with the PDF header, so no line such as "wrote
  // a.pdf" comes before it.
  EXPECT_EQ(run.out.rfind("%PDF-1.4\n", 0), 0u);
  // pdfinfo reads a file, so the captured bytes are written out; 3 pages for the 3 frames show
  // stdout held a whole PDF.
  testsupport::WriteFile(dir.File("piped.pdf"), testsupport::Bytes(run.out.begin(), run.out.end()));
  EXPECT_EQ(PdfInfo(dir.File("piped.pdf"), "Pages"), "3");
  // Neither the usual a.pdf nor a file named "-" may appear.
  EXPECT_FALSE(fs::exists(dir.File("a.pdf")));
  EXPECT_FALSE(fs::exists(dir.File("-")));
}

// A lower quality gives smaller pictures of the same pages.
TEST(ConvertCommand, QualityChangesThePictures) {
  TempDir dir;
  testsupport::WriteFile(dir.File("a.swf"), demo::DemoMovie(2));
  // The run without --quality is the size reference.
  ASSERT_EQ(RunIn(dir, {"a.swf", "-o", "q90.pdf"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"a.swf", "-o", "q20.pdf", "--quality", "20"}).exitCode, 0);
  const auto size = [&](const char* name) { return fs::file_size(dir.File(name)); };
  // The quality-20 PDF must be under two thirds of the other: with q90.pdf at 300000 bytes,
  // q20.pdf must be under 200000, since 200000 * 3 / 2 is not below 300000.
  EXPECT_LT(size("q20.pdf") * 3 / 2, size("q90.pdf"));
  // The smaller file still has one page per frame.
  EXPECT_EQ(PdfInfo(dir.File("q20.pdf"), "Pages"), "2");
}

// Pages that show the same picture share one image unless --no-dedup;
// --optimize-jpeg makes smaller pictures of the same pages; any number of
// threads gives the same pages.
TEST(ConvertCommand, PictureStorageOptions) {
  TempDir dir;
  // Four frames with nothing but a background colour, so every page shows the same picture.
  testsupport::SwfWriter still;
  still.SetBackgroundColor(10, 200, 30);
  for (int frame = 0; frame < 4; ++frame) still.ShowFrame();
  still.End();
  testsupport::WriteFile(dir.File("still.swf"), still.Build());
  testsupport::WriteFile(dir.File("demo.swf"), demo::DemoMovie(2));
  // Counts image objects by their "/Subtype /Image" text in the raw PDF bytes; each search starts
  // one byte past the last hit, so no hit is counted twice.
  const auto images = [&](const char* name) {
    const auto bytes = testsupport::ReadFile(dir.File(name));
    const std::string text(bytes.begin(), bytes.end());
    int count = 0;
    for (auto at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1))
      ++count;
    return count;
  };
  // By default the four alike pictures share one image; --no-dedup with one thread keeps one image
  // per page.
  ASSERT_EQ(RunIn(dir, {"still.swf", "-o", "shared.pdf"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"still.swf", "-o", "every.pdf", "--no-dedup", "--threads", "1"}).exitCode, 0);
  EXPECT_EQ(images("shared.pdf"), 1);
  EXPECT_EQ(images("every.pdf"), 4);
  // Sharing the image still leaves four pages.
  EXPECT_EQ(PdfInfo(dir.File("shared.pdf"), "Pages"), "4");

  // plain.pdf, made with three threads, is the size reference for --optimize-jpeg.
  ASSERT_EQ(RunIn(dir, {"demo.swf", "-o", "plain.pdf", "--threads", "3"}).exitCode, 0);
  ASSERT_EQ(RunIn(dir, {"demo.swf", "-o", "optimised.pdf", "--optimize-jpeg"}).exitCode, 0);
  const auto size = [&](const char* name) { return fs::file_size(dir.File(name)); };
  // The optimised file must be strictly smaller.
  EXPECT_LT(size("optimised.pdf"), size("plain.pdf"));
  // Optimising must still leave one image for each of the two demo pages.
  EXPECT_EQ(images("optimised.pdf"), 2);
}

// The report has one JSON line per movie, appended run after run.
TEST(ConvertCommand, ReportHasOneLinePerMovie) {
  TempDir dir;
  testsupport::WriteFile(dir.File("good.swf"), demo::DemoMovie(3));
  // Forty bytes of 'x' are not a SWF movie, so bad.swf fails and the run exits 1 while good.swf
  // still converts.
  testsupport::WriteFile(dir.File("bad.swf"), testsupport::Bytes(40, 'x'));
  auto run = RunIn(dir, {"good.swf", "bad.swf", "--report", "r.jsonl"});
  EXPECT_EQ(run.exitCode, 1);
  // good.pdf now exists, so --no-overwrite skips the movie and the run exits 0, appending a
  // "skipped" line to the same report; --report=FILE is the other spelling of the option.
  run = RunIn(dir, {"good.swf", "--no-overwrite", "--report=r.jsonl"});
  EXPECT_EQ(run.exitCode, 0);
  const auto bytes = testsupport::ReadFile(dir.File("r.jsonl"));
  const std::string report(bytes.begin(), bytes.end());
  // The converted line is matched only up to "seconds": because the time varies. A failed movie
  // has null frames and an error, a skipped one 0 pages and 0.000 seconds.
  const std::string expected[] = {
      R"({"path":"bad.swf","output":"bad.pdf","status":"failed","frames":null,"pages":0,"seconds":0.000,)"
      R"("warnings":[],"error":"bad.swf: not a SWF movie"})",
      R"({"path":"good.swf","output":"good.pdf","status":"converted","frames":3,"pages":3,"seconds":)",
      R"({"path":"good.swf","output":"good.pdf","status":"skipped","frames":3,"pages":0,"seconds":0.000,)"
      R"("warnings":[],"error":null})",
  };
  // Each search starts where the previous line was found, so the lines must appear in this order;
  // a missing line leaves `at` alone, so the later ones are still sought.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = report.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin\n" << report;
    if (found != std::string::npos) at = found;
  }
  // Exactly three lines: two from the first run and one from the second, so earlier lines were
  // kept and none was written twice.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
}

}  // namespace
