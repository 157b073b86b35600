// Every corpus movie through the player component: loaded by path through
// the bind host, captured as the conversion captures it, and compared with
// the engine's own drawing of the same frame at the same size.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/player.h"
#include "flash/flash_player.h"
#include "tests/flash/jpeg_decode.h"

namespace flash {
namespace {

// Each corpus movie lies at <name>/movie.swf under this root. The root comes from the build's
// SWF2PDF_SHARED_DIR.
const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";

// framesPlayed defaults to 1, so frame index framesPlayed - 1 is 0.
struct Row {
  std::string name;
  int framesPlayed = 1, width = 0, height = 0;
};

// The first line is a header and is skipped. A line that does not yield all five fields is
// dropped. The frame count is read only to reach width and height. A missing file gives an empty
// list.
std::vector<Row> ReadManifest() {
  std::ifstream in(kCorpus + "/manifest.tsv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row row;
    int frameCount = 0;
    fields >> row.name >> row.framesPlayed >> frameCount >> row.width >> row.height;
    if (fields) rows.push_back(row);
  }
  return rows;
}

// The movie is parsed into level 0 and taken to frame 0 before the wanted frame. kNoBorder is the
// scale mode the player test sets through kDispScaleMode 1, so both drawings scale alike.
std::vector<std::uint8_t> EngineDrawing(const std::string& path, int frame, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Player player;
  player.LoadMovie(0, engine::Movie::Parse(bytes));
  player.GotoFrame(0);
  player.GotoFrame(frame);
  // The zeroed buffer backs the Cairo surface with a stride of width * 4, so any pixel the engine
  // leaves unpainted stays zero. The vector outlives the surface, which is destroyed before the
  // return.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(surface);
  player.Draw(cr, 0, 0, width, height, engine::ScaleMode::kNoBorder);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pixels;
}

TEST(CorpusPlayerTest, CapturesEveryCorpusMovieAsTheEngineDrawsIt) {
  if (!std::filesystem::exists(kCorpus + "/manifest.tsv")) GTEST_SKIP() << "corpus not found at " << kCorpus;
  const std::vector<Row> rows = ReadManifest();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = kCorpus + "/" + row.name + "/movie.swf";
    TsfFlashPlayer player;
    player.SetMovie(path);
    player.SetWidth(row.width);
    player.SetHeight(row.height);
    player.SetControlProperty(kDispScaleMode, 1);
    // The manifest counts frames from 1, while kDispFrameNum counts from 0.
    player.SetControlProperty(kDispFrameNum, row.framesPlayed - 1);
    const auto bitmap = player.CaptureFrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    // The capture must match the engine's drawing of the same frame byte for byte, so the two must
    // hold the same number of bytes.
    EXPECT_TRUE(std::ranges::equal(bitmap->Pixels(), EngineDrawing(path, row.framesPlayed - 1, row.width, row.height)));

    // The JPEG capture must decode at the requested size as three-component baseline data.
    auto jpeg = player.CaptureFrameJpeg();
    platform::MemoryStream stream;
    jpeg->SaveToStream(stream);
    const auto decoded = flashtest::DecodeJpeg(stream.Bytes());
    EXPECT_EQ(decoded.width, row.width);
    EXPECT_EQ(decoded.height, row.height);
    EXPECT_EQ(decoded.components, 3);
    EXPECT_FALSE(decoded.progressive);
  }
}

}  // namespace
}  // namespace flash
