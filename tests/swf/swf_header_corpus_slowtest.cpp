// The header of every reference movie against its manifest row: the frame
// count the authoring tools wrote and the picture size the reference
// players showed (the stage size, or twice it for a few pictures).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "swf/swf_header.h"

namespace {

struct ManifestRow {
  std::string name;
  int frameCount = 0;
  int stageWidth = 0;
  int stageHeight = 0;
};

std::vector<ManifestRow> ReadManifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestRow row;
    std::string played;
    fields >> row.name >> played >> row.frameCount >> row.stageWidth >> row.stageHeight;
    if (!row.name.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(SwfHeaderCorpus, EveryReferenceMovieMatchesItsManifest) {
  const std::string root = SWF2PDF_SHARED_DIR "/corpus/swf-reference";
  if (!std::filesystem::exists(root + "/manifest.tsv")) GTEST_SKIP() << "corpus not found at " << root;
  const auto rows = ReadManifest(root + "/manifest.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const swf::TSWFHeader header = swf::LoadSwfHeader(root + "/" + row.name + "/movie.swf");
    EXPECT_EQ(header.FrameCount, row.frameCount);
    const int width = (header.Xmax - header.Xmin) / 20;
    const int height = (header.Ymax - header.Ymin) / 20;
    const bool stageSize = width == row.stageWidth && height == row.stageHeight;
    const bool doubled = 2 * width == row.stageWidth && 2 * height == row.stageHeight;
    EXPECT_TRUE(stageSize || doubled) << width << " x " << height << " against " << row.stageWidth << " x "
                                      << row.stageHeight;
    EXPECT_GT(header.FrameRate + header.FrameRateFraction, 0);
  }
}

}  // namespace
