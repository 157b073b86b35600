/*
 * These tests check how TBatchPlan::Make turns movie paths and an optional output folder into
 * TBatchMovie entries. Each entry gets absolute movie and PDF paths and starts as Waiting or
 * Failed, with an error message naming the movie. Paths that name one movie twice collapse into
 * one entry. A PDF that would overwrite another movie's PDF or the movie itself fails that entry,
 * and a missing output folder fails every entry. All of this happens before any conversion.
 */
#include "app/window/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace {

using gui::TBatchMovie;
using gui::TBatchPlan;
using TState = TBatchMovie::TState;

QString Q(const std::string& text) { return QString::fromStdString(text); }

TEST(BatchPlan, EachPdfGoesNextToItsMovieOrIntoTheOutputFolder) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("pdfs"));
  struct Case {
    const char* movie;
    const char* folder;
    const char* pdf;
  };
  // Only the extension of the file name is replaced, in any case such as ".SWF". A name without
  // one gets ".pdf" added, so the dot in "old.files" is left alone.
  const Case cases[] = {
      {"intro.swf", "", "intro.pdf"},
      {"old.files/intro", "", "old.files/intro.pdf"},
      {"intro.v2.SWF", "", "intro.v2.pdf"},
      {"films/intro.swf", "pdfs", "pdfs/intro.pdf"},
      {"old.files/intro", "pdfs", "pdfs/intro.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    // An empty folder string becomes a null QString, which puts the PDF next to its movie.
    const QString folder = *c.folder ? Q(dir.File(c.folder)) : QString();
    const std::vector<TBatchMovie> batch = TBatchPlan::Make({Q(dir.File(c.movie))}, folder);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].state, TState::Waiting) << batch[0].error.toStdString();
    EXPECT_EQ(batch[0].swfPath, dir.File(c.movie));
    EXPECT_EQ(batch[0].pdfPath, dir.File(c.pdf));
  }
}

TEST(BatchPlan, RelativeNamesBecomeAbsolute) {
  // The ".." is collapsed and the name is resolved against the current folder.
  const std::vector<TBatchMovie> batch = TBatchPlan::Make({"films/../intro.swf"}, {});
  ASSERT_EQ(batch.size(), 1u);
  const std::string expected = (std::filesystem::current_path() / "intro.swf").string();
  EXPECT_EQ(batch[0].swfPath, expected);
  EXPECT_EQ(batch[0].pdfPath, expected.substr(0, expected.size() - 3) + "pdf");
}

TEST(BatchPlan, MoviesThatWouldLoseAFileFailBeforeAnythingStarts) {
  testsupport::TempDir dir;
  const QStringList movies = {Q(dir.File("a.swf")), Q(dir.File("a")), Q(dir.File("b.pdf")),
                              Q(dir.File("./a.swf")), Q(dir.File("c.swf"))};
  const std::vector<TBatchMovie> batch = TBatchPlan::Make(movies, {});
  ASSERT_EQ(batch.size(), 4u) << "a.swf named twice is converted once";
  EXPECT_EQ(batch[0].state, TState::Waiting);
  EXPECT_EQ(batch[1].state, TState::Failed);
  EXPECT_EQ(batch[1].error, Q(dir.File("a")) + ": its PDF " + Q(dir.File("a.pdf")) +
                                " would replace a file of another movie in this batch");
  EXPECT_EQ(batch[2].state, TState::Failed);
  EXPECT_EQ(batch[2].error, Q(dir.File("b.pdf")) + ": the PDF would replace the movie itself");
  // The duplicate is dropped but order is kept, so c.swf moves up to the fourth place.
  EXPECT_EQ(batch[3].swfPath, dir.File("c.swf"));
  EXPECT_EQ(batch[3].state, TState::Waiting);
  EXPECT_EQ(gui::CountIn(batch, TState::Waiting), 2);
  EXPECT_EQ(gui::CountIn(batch, TState::Failed), 2);
}

TEST(BatchPlan, MissingOutputFolderFailsEveryMovie) {
  testsupport::TempDir dir;
  std::ofstream(dir.File("file")) << "not a folder";
  // A path that is an ordinary file counts as a missing folder, just like a path that does not
  // exist.
  for (const char* folder : {"missing", "file"}) {
    SCOPED_TRACE(folder);
    const std::vector<TBatchMovie> batch = TBatchPlan::Make({Q(dir.File("a.swf")), Q(dir.File("b.swf"))},
                                                            Q(dir.File(folder)));
    ASSERT_EQ(batch.size(), 2u);
    for (const TBatchMovie& movie : batch) {
      EXPECT_EQ(movie.state, TState::Failed);
      EXPECT_EQ(movie.error, Q(movie.swfPath) + ": the folder for the PDFs, " + Q(dir.File(folder)) +
                                 ", does not exist");
    }
  }
}

TEST(BatchPlan, TwoMoviesOfOneNameInDifferentFoldersCollideInTheOutputFolder) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("x"));
  std::filesystem::create_directories(dir.File("y"));
  const std::vector<TBatchMovie> batch =
      TBatchPlan::Make({Q(dir.File("x/intro.swf")), Q(dir.File("y/intro.swf"))}, Q(dir.path()));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].state, TState::Waiting);
  // Both movies would produce intro.pdf in the output folder. The first one keeps it and the
  // second one fails.
  EXPECT_EQ(batch[1].state, TState::Failed);
}

}  // namespace
