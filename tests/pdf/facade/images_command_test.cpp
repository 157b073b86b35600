// swf2pdf images, run as a program: the file it writes and how it refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"

namespace {

using testsupport::PdfFile;
using testsupport::ReadFileBytes;
using testsupport::RunProcess;
using testsupport::TempDir;

// Fixtures are read from the source tree named by the build's SWF2PDF_SOURCE_DIR definition, so
// the test does not depend on the working directory.
std::string FixturePath(const std::string& name) {
  return std::string(SWF2PDF_SOURCE_DIR) + "/tests/pdf/images/fixtures/" + name;
}

// The temporary stream writes in binary mode, replaces any existing file and closes at the end of
// the statement; a failed write is not reported.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImagesCommand, WritesOnePageOfThePictureSizePerPicture) {
  TempDir dir;
  const std::string out = dir.File("out.pdf");
  const auto result = RunProcess(SWF2PDF_CLI, {"images", FixturePath("rgb_64x48.jpg"), FixturePath("grey_32x24.jpg"),
                                               FixturePath("cmyk_16x16.jpg"), "-o", out});
  // ASSERT stops the test here because nothing after it can load a file that was not written;
  // stderr is attached to explain the failure.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const PdfFile file = PdfFile::Load(out);
  // The trailer's /Size counts object 0 as well, so objects 1 to 13 exist.
  EXPECT_EQ(file.TrailerInteger("Size"), 14);
  // Page objects: 2 (content 5), then 6 and 8, each followed by its content
  // stream; the images are 10 to 12.
  const struct {
    std::int32_t object;
    const char* box;
  } pages[] = {{2, "/MediaBox [ 0 0 64 48 ]"}, {6, "/MediaBox [ 0 0 32 24 ]"}, {8, "/MediaBox [ 0 0 16 16 ]"}};
  for (const auto& page : pages) {
    const std::string text = file.ObjectText(page.object);
    EXPECT_NE(text.find("/Type /Page\n"), std::string::npos) << text;
    EXPECT_NE(text.find(page.box), std::string::npos) << text;
  }
  // A JPEG picture's stream must hold the file's bytes unchanged; the first and third pictures are
  // compared.
  EXPECT_EQ(file.StreamData(10), ReadFileBytes(FixturePath("rgb_64x48.jpg")));
  EXPECT_EQ(file.StreamData(12), ReadFileBytes(FixturePath("cmyk_16x16.jpg")));
  // The structural check runs only where qpdf is installed, so the test still passes without it.
  if (testsupport::HaveProgram("qpdf")) {
    const auto check = RunProcess("qpdf", {"--check", out});
    EXPECT_EQ(check.exitCode, 0) << check.out;
  }
}

// Exit code 1 marks a picture or target that cannot be used, 2 a command line that cannot be
// parsed; either way the target must keep the bytes it had.
TEST(ImagesCommand, RefusalsNameTheCauseAndLeaveTheTargetAlone) {
  TempDir dir;
  const std::string out = dir.File("out.pdf");
  const std::string text = dir.File("notes.jpg");
  WriteFile(text, "just some text");
  const std::string noFrame = dir.File("noframe.jpg");
  WriteFile(noFrame, std::string("\xFF\xD8\xFF\xD9", 4));
  const std::string good = FixturePath("rgb_64x48.jpg");
  // A placeable metafile header (key 9AC6CDD7, its checksum) and nothing of
  // the metafile after it.
  const std::string cutWmf = dir.File("cut.wmf");
  // Each piece is built with an explicit length because the bytes hold NULs, which would otherwise
  // end the literal early.
  WriteFile(cutWmf, std::string("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\x40\0\x40\0\xA0\x05\0\0\0\0\xB1\x52", 22) +
                        std::string("\x01\0\x09\0", 4));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"images", good, text, "-o", out}, 1, text + ": not a JPEG"},
      {{"images", noFrame, "-o", out}, 1, noFrame + ": a JPEG without a usable frame header"},
      {{"images", cutWmf, "-o", out}, 1, cutWmf + ": a damaged placeable WMF metafile"},
      {{"images", dir.File("missing.jpg"), "-o", out}, 1, dir.File("missing.jpg") + ": cannot open"},
      {{"images", good, "-o", dir.File("no/such/dir.pdf")}, 1,
       "cannot write " + dir.File("no/such/dir.pdf") + ": No such file or directory"},
      {{"images", good}, 2, "--output is required"},
      {{"images", "-o", out}, 2, "PICTURE is required"},
      {{"images", good, "-o", out, "--mode", "2"}, 2, "--mode: 2 not in {0,1}"},
      {{"images", good, "-o", out, "--option", "x"}, 2, "--option"},
  };
  for (const auto& c : cases) {
    // The target is rewritten before every case, so each case checks only what its own run left
    // behind.
    WriteFile(out, "previous content");
    const auto result = RunProcess(SWF2PDF_CLI, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.message << "\n" << result.err;
    // Only a substring is required, so a message may carry more text around it; the last case only
    // checks that the unknown option is named.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(ReadFileBytes(out), "previous content") << c.message;
  }
}

}  // namespace
