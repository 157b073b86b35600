/*
 * Tests WriteTarget, which follows symbolic links to the file a write should replace. Relative
 * links resolve from their own directory, dangling links give their missing target, and a loop
 * stops at one of its own links. Tests SiblingTempFile, which creates a temporary file beside that
 * target and replaces the target only on Commit. Without a commit, the target keeps its contents,
 * no temporary file is left, and an errno set before clean-up survives it.
 */
#include "platform/sibling_temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Reads the whole file as raw bytes, with no newline translation.
std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts directory entries, to check that no temporary file is left behind.
int EntriesIn(const std::string& directory) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

TEST(WriteTarget, FollowsLinksToTheFileTheyNameFromTheirOwnDirectory) {
  TempDir dir;
  fs::create_directories(dir.File("real"));
  fs::create_directories(dir.File("links"));
  Put(dir.File("real/out.pdf"), "old");
  fs::create_symlink("../real/out.pdf", dir.File("links/relative.pdf"));
  fs::create_symlink(dir.File("real/out.pdf"), dir.File("absolute.pdf"));
  // This chain goes through a relative link in another directory, so the expected result keeps the
  // unnormalised links/../ step.
  fs::create_symlink("links/relative.pdf", dir.File("chain.pdf"));
  fs::create_symlink("real/new.pdf", dir.File("dangling.pdf"));
  fs::create_symlink("loop2.pdf", dir.File("loop1.pdf"));
  fs::create_symlink("loop1.pdf", dir.File("loop2.pdf"));

  EXPECT_EQ(platform::WriteTarget(dir.File("real/out.pdf")), dir.File("real/out.pdf"));
  EXPECT_EQ(platform::WriteTarget(dir.File("none.pdf")), dir.File("none.pdf"));
  EXPECT_EQ(platform::WriteTarget(dir.File("links/relative.pdf")), dir.File("links/../real/out.pdf"));
  EXPECT_EQ(platform::WriteTarget(dir.File("absolute.pdf")), dir.File("real/out.pdf"));
  EXPECT_EQ(platform::WriteTarget(dir.File("chain.pdf")), dir.File("links/../real/out.pdf"));
  EXPECT_EQ(platform::WriteTarget(dir.File("dangling.pdf")), dir.File("real/new.pdf"));
  // A loop can't be resolved, so the result is whichever link of the loop the walk stopped on.
  const std::string loop = platform::WriteTarget(dir.File("loop1.pdf"));
  EXPECT_TRUE(loop == dir.File("loop1.pdf") || loop == dir.File("loop2.pdf")) << loop;
}

TEST(SiblingTempFile, CommitReplacesTheLinkedFileAndKeepsTheLink) {
  TempDir dir;
  fs::create_directories(dir.File("real"));
  Put(dir.File("real/out.pdf"), "old");
  ::chmod(dir.File("real/out.pdf").c_str(), 0640);
  fs::create_symlink("real/out.pdf", dir.File("out.pdf"));
  {
    platform::SiblingTempFile temp(dir.File("out.pdf"));
    ASSERT_TRUE(temp.Created());
    // The temporary file sits beside the link's target, not beside the link itself.
    EXPECT_EQ(fs::path(temp.Path()).parent_path(), fs::path(dir.File("real")));
    Put(temp.Path(), "new");
    EXPECT_EQ(Text(dir.File("real/out.pdf")), "old") << "nothing replaced before the commit";
    ASSERT_TRUE(temp.Commit());
  }
  EXPECT_TRUE(fs::is_symlink(dir.File("out.pdf")));
  EXPECT_EQ(Text(dir.File("out.pdf")), "new");
  // The replacement keeps the original file's 0640 permissions.
  EXPECT_EQ(fs::status(dir.File("real/out.pdf")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only the replaced file remains in the target's directory, so the temporary name is gone.
  EXPECT_EQ(EntriesIn(dir.File("real")), 1);
}

TEST(SiblingTempFile, WithoutACommitTheTargetStaysAndNothingIsLeft) {
  TempDir dir;
  Put(dir.File("out.png"), "old");
  {
    platform::SiblingTempFile temp(dir.File("out.png"));
    ASSERT_TRUE(temp.Created());
    Put(temp.Path(), "half");
    errno = ENOSPC;  // a failed write's reason survives the clean-up
  }
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Text(dir.File("out.png")), "old");
  // Only the original file is left in the directory.
  EXPECT_EQ(EntriesIn(dir.path()), 1);

  // Creating a file in a missing directory fails with ENOENT, and committing a file that was never
  // created also fails.
  platform::SiblingTempFile missing(dir.File("no/such/dir/out.png"));
  EXPECT_FALSE(missing.Created());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(missing.Commit());
}

}  // namespace
