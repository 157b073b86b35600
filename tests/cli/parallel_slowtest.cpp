// The README's recipe for many movies on many machines, run on this
// machine: GNU parallel with the local login (":") spreads a folder of corpus
// movies over swf2pdf runs, --report - collects one JSON line per movie,
// and a second run after a lost PDF converts only what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "swf/swf_header.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProcess;
using testsupport::TempDir;

constexpr int kMovies = 6;
constexpr int kMaxFrames = 30;  // keeps the run short

struct CorpusMovie {
  std::string name;
  std::string path;
  int frames;
};

// The corpus movies with the fewest frames (at most kMaxFrames each).
std::vector<CorpusMovie> SmallCorpusMovies() {
  std::vector<CorpusMovie> movies;
  const fs::path corpus = fs::path(SWF2PDF_SHARED_DIR) / "corpus" / "swf-reference";
  if (!fs::is_directory(corpus)) return movies;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const fs::path movie = entry.path() / "movie.swf";
    swf::TSWFHeader header;
    try {
      if (!swf::ReadSwfHeader(movie.string(), header)) continue;
    } catch (const std::exception&) {
      continue;
    }
    if (header.FrameCount >= 1 && header.FrameCount <= kMaxFrames) {
      movies.push_back({entry.path().filename().string(), movie.string(), header.FrameCount});
    }
  }
  std::sort(movies.begin(), movies.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (movies.size() > kMovies) movies.resize(kMovies);
  return movies;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The recipe of the README, with this build's program and a login file
// naming only this machine.
testsupport::ProcessResult RunRecipe(const TempDir& dir) {
  const std::string line = "cd '" + dir.path() +
                           "' && find archive -name '*.swf' | parallel --will-cite --sshloginfile machines.txt "
                           "'" SWF2PDF_CLI_PATH "' -j 1 -q --no-overwrite --report - {} >> report.jsonl";
  return RunProcess("/bin/sh", {"-c", line});
}

std::string ReportOf(const TempDir& dir) {
  const auto bytes = testsupport::ReadFile(dir.File("report.jsonl"));
  return std::string(bytes.begin(), bytes.end());
}

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& fragment) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

TEST(ParallelRecipe, SpreadsAFolderAndResumesWhatIsMissing) {
  if (!testsupport::HaveProgram("parallel")) GTEST_SKIP() << "GNU parallel is needed (Debian package parallel)";
  const std::vector<CorpusMovie> movies = SmallCorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the reference corpus (../shared/corpus) is absent: recipe not run";
  TempDir dir;
  fs::create_directories(dir.File("archive/more"));
  for (std::size_t i = 0; i < movies.size(); ++i) {
    fs::copy_file(movies[i].path, dir.File(std::string(i % 2 ? "archive/more/" : "archive/") + movies[i].name + ".swf"));
  }
  testsupport::WriteFile(dir.File("machines.txt"), testsupport::Bytes{':', '\n'});

  auto run = RunRecipe(dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = Lines(ReportOf(dir));
  ASSERT_EQ(lines.size(), movies.size()) << ReportOf(dir);
  for (std::size_t i = 0; i < movies.size(); ++i) {
    SCOPED_TRACE(movies[i].name);
    const std::string movie = std::string(i % 2 ? "archive/more/" : "archive/") + movies[i].name;
    EXPECT_EQ(CountOf(lines, "{\"path\":\"" + movie + ".swf\",\"output\":\"" + movie + ".pdf\",\"status\":\"converted\","
                                 "\"frames\":" + std::to_string(movies[i].frames) +
                                 ",\"pages\":" + std::to_string(movies[i].frames) + ","),
              1u);
    EXPECT_EQ(RunProcess("qpdf", {"--check", dir.File(movie + ".pdf")}).exitCode, 0);
  }

  // A lost PDF: the same recipe run again converts that one and skips the rest.
  fs::remove(dir.File("archive/" + movies[0].name + ".pdf"));
  run = RunRecipe(dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  lines = Lines(ReportOf(dir));
  ASSERT_EQ(lines.size(), 2 * movies.size());
  const std::vector<std::string> second(lines.begin() + static_cast<long>(movies.size()), lines.end());
  EXPECT_EQ(CountOf(second, "\"status\":\"skipped\""), movies.size() - 1);
  EXPECT_EQ(CountOf(second, "\"path\":\"archive/" + movies[0].name + ".swf\",\"output\":\"archive/" + movies[0].name +
                                ".pdf\",\"status\":\"converted\""),
            1u);
  EXPECT_TRUE(fs::exists(dir.File("archive/" + movies[0].name + ".pdf")));
}

}  // namespace
