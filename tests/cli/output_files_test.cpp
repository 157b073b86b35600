/*
 * Tests the path helpers in cli/output_files: OutputKey gives one absolute key for the file a path
 * names, InputFiles tells when an output path would be an existing input reached another way,
 * ExpandMovieArguments turns files and directories into a movie list with problems reported aside,
 * and the refusal helpers word errors as one line. Each test works in its own TempDir, and
 * InDirectory changes the process-wide working directory so relative paths can be tested.
 */
#include "cli/output_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Creates any missing parent directories and writes one byte, so the path exists afterwards.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

// Runs `body` with the working directory set to `dir`.
template <typename Body>
void InDirectory(const std::string& dir, Body body) {
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(before);
}

TEST(OutputKey, SameFileSameKeyWhetherItExistsOrNot) {
  TempDir dir;
  fs::create_directories(dir.File("sub"));
  fs::create_directory_symlink("sub", dir.File("linked"));
  InDirectory(dir.path(), [&] {
    // Not there yet: relative, absolute, through "..", through a linked directory.
    const std::string key = cli::OutputKey("sub/a.pdf");
    EXPECT_EQ(key, dir.File("sub/a.pdf"));
    EXPECT_EQ(cli::OutputKey(dir.File("sub/a.pdf")), key);
    EXPECT_EQ(cli::OutputKey("sub/../sub/./a.pdf"), key);
    EXPECT_EQ(cli::OutputKey("linked/a.pdf"), key);
    // Creating the file leaves the key unchanged, so a key taken before writing matches one taken
    // after.
    Touch("sub/a.pdf");
    EXPECT_EQ(cli::OutputKey("sub/a.pdf"), key);
    EXPECT_EQ(cli::OutputKey("./linked/a.pdf"), key);
    // A link to the file is that file.
    fs::create_symlink("sub/a.pdf", "alias.pdf");
    EXPECT_EQ(cli::OutputKey("alias.pdf"), key);
    // A name differing only in case gives another key.
    EXPECT_NE(cli::OutputKey("sub/A.pdf"), key);
  });
}

TEST(InputFiles, CatchOutputsThatAreInputsByIdentity) {
  TempDir dir;
  Touch(dir.File("m.swf"));
  Touch(dir.File("other.swf"));
  // The hard link shares the file's identity, and the symlink resolves to it; both must be
  // reported as m.swf.
  fs::create_hard_link(dir.File("m.swf"), dir.File("hard.png"));
  fs::create_symlink("m.swf", dir.File("soft.pdf"));
  cli::InputFiles inputs;
  inputs.Add(dir.File("m.swf"));
  // An input that does not exist is kept but matches nothing, not even its own path.
  inputs.Add(dir.File("missing.swf"));
  EXPECT_EQ(inputs.ReplacedBy(dir.File("hard.png")), dir.File("m.swf"));
  EXPECT_EQ(inputs.ReplacedBy(dir.File("soft.pdf")), dir.File("m.swf"));
  EXPECT_EQ(inputs.ReplacedBy(dir.path() + "/./m.swf"), dir.File("m.swf"));
  EXPECT_FALSE(inputs.ReplacedBy(dir.File("other.swf")));
  EXPECT_FALSE(inputs.ReplacedBy(dir.File("new.pdf")));
  EXPECT_FALSE(inputs.ReplacedBy(dir.File("missing.swf")));
}

TEST(MovieArguments, DirectoriesGiveTheirMoviesInNameOrder) {
  TempDir dir;
  for (const char* name : {"m/b.swf", "m/A.SWF", "m/notes.txt", "m/sub/c.swf", "m/sub/deeper/d.Swf", "e/readme"})
    Touch(dir.File(name));
  fs::create_directories(dir.File("m/folder.swf"));  // a directory named like a movie is none
  std::vector<std::string> problems;
  // Without recursion, m gives only its own .swf files, matched in any letter case, with A.SWF
  // before b.swf; notes.txt, sub and the directory folder.swf are left out.
  auto flat = cli::ExpandMovieArguments({dir.File("m"), dir.File("x.swf")}, false, problems);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0].path, dir.File("m/A.SWF"));
  EXPECT_EQ(flat[1].path, dir.File("m/b.swf"));
  EXPECT_EQ(flat[2].path, dir.File("x.swf"));  // files pass as they are, existing or not
  EXPECT_EQ(flat[2].relative, "x.swf");
  EXPECT_TRUE(problems.empty());

  // With recursion, m's four movies come first, and e, holding no movie, adds the only problem;
  // problems was still empty from the first call.
  auto deep = cli::ExpandMovieArguments({dir.File("m"), dir.File("e")}, true, problems);
  ASSERT_EQ(deep.size(), 4u);
  EXPECT_EQ(deep[3].path, dir.File("m/sub/deeper/d.Swf"));
  EXPECT_EQ(deep[3].relative, "sub/deeper/d.Swf");
  // The movie's relative path is kept below the output directory, with its extension replaced by
  // .pdf.
  EXPECT_EQ(cli::PdfPathBelow("out", deep[3]), "out/sub/deeper/d.pdf");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], dir.File("e") + ": is a directory without .swf movies");
}

TEST(OutputRefusals, DirectoriesAndWriteFailuresInOneLine) {
  TempDir dir;
  EXPECT_EQ(cli::DirectoryRefusal(dir.path(), "; use -d"), dir.path() + ": is a directory; use -d");
  EXPECT_FALSE(cli::DirectoryRefusal(dir.File("file.pdf")));
  // The errno text is appended; errno 0 falls back to a generic reason.
  EXPECT_EQ(cli::WriteFailure("out.pdf", ENOSPC), "cannot write out.pdf: No space left on device");
  EXPECT_EQ(cli::WriteFailure("out.pdf", 0), "cannot write out.pdf: the file could not be written");
}

}  // namespace
