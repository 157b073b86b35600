/*
 * Checks the name helpers against fixed tables and real files. Drive-letter names and file URLs
 * must come out lower-cased with backslashes. Names of this system keep their case and slashes.
 * Both lose any query part, and both have their percent escapes decoded. Each parameterized suite
 * runs every row through one TEST_P, so adding a case only means adding a row. LocalFileExists is
 * checked against files it creates in a temporary directory, where case matters.
 */
#include "flash/binding_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace flash {
namespace {

// One row: the name given to the function under test and the exact string it must return.
struct NameCase {
  const char* input;
  const char* expected;
};

class LocalFileNameTest : public ::testing::TestWithParam<NameCase> {};

// The input is streamed into the message so a failing row can be told apart from the other
// instantiated values.
TEST_P(LocalFileNameTest, FollowsTheNameRules) {
  EXPECT_EQ(LocalFileName(GetParam().input), GetParam().expected) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    DriveLetterNames, LocalFileNameTest,
    ::testing::Values(NameCase{"C:\\m\\a.swf", "c:\\m\\a.swf"},           //
                      NameCase{"C:/M/A.SWF", "c:\\m\\a.swf"},             //
                      NameCase{"file:///C:/m/a.swf", "c:\\m\\a.swf"},     //
                      NameCase{"file:///C|/m/a.swf", "c:\\m\\a.swf"},     //
                      NameCase{"file://C:/m/a.swf", "c:\\m\\a.swf"},      //
                      NameCase{"C:/m/a.swf?x=1%26y=2", "c:\\m\\a.swf"},   //
                      NameCase{"C:/m/a.swf&x=1", "c:\\m\\a.swf"},         //
                      NameCase{"C:/m/a.swf%3Fq=1", "c:\\m\\a.swf"},       //
                      NameCase{"C:/m/My%20Movie.swf", "c:\\m\\my movie.swf"},
                      NameCase{"C:/m/a%2Dz.swf", "c:\\m\\a-z.swf"},       //
                      NameCase{"C:%2Fm%2fa.swf", "c:\\m\\a.swf"},         //
                      NameCase{"C:/m/x%3Dy.swf", "c:\\m\\x=y.swf"}));

INSTANTIATE_TEST_SUITE_P(
    NamesOfThisSystem, LocalFileNameTest,
    ::testing::Values(NameCase{"/tmp/Movies/A.swf", "/tmp/Movies/A.swf"},        // case and "/" kept
                      NameCase{"file:///tmp/Movies/A.swf", "/tmp/Movies/A.swf"},  // the root "/" stays
                      NameCase{"FILE:///tmp/A.swf", "/tmp/A.swf"},                //
                      NameCase{"/tmp/My%20Movies/A.swf", "/tmp/My Movies/A.swf"},  //
                      NameCase{"/tmp/M/a.swf?x=1%26y=2", "/tmp/M/a.swf"},         //
                      NameCase{"/tmp/a|b.swf", "/tmp/a|b.swf"},                   //
                      NameCase{"Sub/Dir/a.swf", "Sub/Dir/a.swf"}));

class MovieListNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MovieListNameTest, KeepsTheLastPathPartLowerCased) {
  EXPECT_EQ(MovieListName(GetParam().input), GetParam().expected) << "input: " << GetParam().input;
}

// The query is cut at "?" or "&" and "%2F" is decoded. After that, only the text after the last
// "\", "/", ":" or "|" is kept, lower-cased. A name ending in a separator, such as "dir/", gives
// an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, MovieListNameTest,
                         ::testing::Values(NameCase{"C:\\m\\Intro.SWF", "intro.swf"},
                                           NameCase{"http://h/dir/Intro.swf?x=1", "intro.swf"},
                                           NameCase{"C:Intro.swf", "intro.swf"},
                                           NameCase{"a|b.swf", "b.swf"},
                                           NameCase{"dir%2FIntro.swf", "intro.swf"},
                                           NameCase{"intro.swf&y=2", "intro.swf"},
                                           NameCase{"intro.swf", "intro.swf"},
                                           NameCase{"dir/", ""}));

class MovieResourceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MovieResourceNameTest, CutsBeforeTheLastDot) {
  EXPECT_EQ(MovieResourceName(GetParam().input), GetParam().expected) << "input: " << GetParam().input;
}

// Everything before the last dot is kept with its case, even across a separator: "dir.x/name"
// gives "dir". A name without a dot is returned whole, and ".swf" and "" both give "".
INSTANTIATE_TEST_SUITE_P(Cases, MovieResourceNameTest,
                         ::testing::Values(NameCase{"clearoverall.swf", "clearoverall"},
                                           NameCase{"a.b.swf", "a.b"}, NameCase{"SETVOLUME", "SETVOLUME"},
                                           NameCase{"dir.x/name", "dir"}, NameCase{".swf", ""},
                                           NameCase{"", ""}));

// Scanning resumes after each inserted text. So "aaa" with "a" replaced by "aa" gives six a's, and
// "%2525" gives "%25" because the "%25" it produced is not replaced again.
TEST(BindingNamesTest, ReplaceAllDoesNotRescanReplacedText) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("%2525", "%25", "%"), "%25");
  EXPECT_EQ(ReplaceAll("a\\b\\c", "\\", "/"), "a/b/c");
}

// The result ends with its separator, so a file name can be appended directly. The colon of "C:"
// counts as a separator, and a name without any separator gives "".
TEST(BindingNamesTest, DirectoryPartKeepsItsFinalSeparator) {
  EXPECT_EQ(ExtractFileDirectory("C:\\m\\a.swf"), "C:\\m\\");
  EXPECT_EQ(ExtractFileDirectory("/tmp/X/a.swf"), "/tmp/X/");
  EXPECT_EQ(ExtractFileDirectory("C:a.swf"), "C:");
  EXPECT_EQ(ExtractFileDirectory("a.swf"), "");
}

TEST(BindingNamesTest, AbsoluteNames) {
  EXPECT_TRUE(IsAbsoluteName("C:\\m\\a.swf"));
  EXPECT_TRUE(IsAbsoluteName("/tmp/a.swf"));
  EXPECT_FALSE(IsAbsoluteName("sub/a.swf"));
  EXPECT_FALSE(IsAbsoluteName("a"));
  EXPECT_FALSE(IsAbsoluteName(""));
}

// The directory must end in '/' and must contain the running test program, flash_tests.
TEST(BindingNamesTest, ProgramDirectoryIsTheTestProgramsDirectory) {
  const std::string& directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(directory + "flash_tests"));
}

// The name is stripped and decoded as LocalFileName does before the disk is asked. So a file URL,
// "%20" for the space and a query or "&" tail all still find the file, while a change of case does
// not.
TEST(LocalFileExistsTest, TestsRealFilesKeepingCase) {
  testsupport::TempDir temp;
  const std::string dir = temp.path() + "/Movie Dir";
  testsupport::WriteFile(dir + "/Clip.swf", {'F', 'W', 'S'});
  // A directory with a movie's name, to show that only regular files count.
  std::filesystem::create_directories(dir + "/Folder.swf");

  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {dir + "/Clip.swf", true},
      {"file://" + dir + "/Clip.swf", true},
      {temp.path() + "/Movie%20Dir/Clip.swf", true},
      {dir + "/Clip.swf?x=1%26y=2", true},
      {dir + "/Clip.swf&frame=2", true},
      {dir + "/clip.swf", false},  // case matters on this system
      {temp.path() + "/movie dir/Clip.swf", false},
      {dir + "/Gone.swf", false},
      {dir + "/Folder.swf", false},  // a directory is no file
      {"", false},
  };
  // The name is streamed so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(LocalFileExists(c.name), c.exists) << c.name;
}

}  // namespace
}  // namespace flash
