// `swf2pdf render` end to end: the picture it writes, read back with
// libpng, and its exit codes.

#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/action_assembler.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// Tests skip when the binary is absent at this path under the build tree.
const std::string kProgram = std::string(SWF2PDF_BINARY_DIR) + "/src/cli/swf2pdf";

// Pixels are 8-bit RGBA, row after row with no padding, so At(x, y) points at byte (y × width + x)
// × 4; in a 40-pixel-wide image, At(5, 5) starts at byte 820.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// libpng's simplified API reads in two steps: begin fills in width and height from the file, and
// finish decodes into the caller's buffer. Either step failing returns false, with out possibly
// resized.
bool ReadPng(const std::string& path, Image& out) {
  png_image image;
  // The simplified API requires a zeroed png_image with only its version set before begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, since the buffer size depends on the channel
  // count; any source format is converted to four channels.
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// Stage 40 × 30 on blue; frame 0 shows a red 10 × 10 box at (0, 0), frame 1
// moves it to (20, 10). Two frames: frame 2 is frame 0 again.
Bytes TwoFrameMovie() {
  SwfWriter swf;
  // Bounds are in twips, 20 to a pixel, so 800 × 600 gives the 40 × 30 stage.
  swf.stage = {0, 800, 0, 600};
  swf.compression = Compression::kZlib;
  swf.SetBackgroundColor(0, 0, 255);
  // 200 twips makes the box 10 × 10 pixels.
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 200, 0, 200}, {255, 0, 0, 255}));
  Placement p;
  p.characterId = 1;
  swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  swf.ShowFrame();
  Placement move;
  move.move = true;
  // A move placement replaces the existing object's matrix: a translation of (400, 200) twips puts
  // the box at pixels (20, 10).
  move.matrix = TestMatrix{1, 0, 0, 1, 400, 200};
  swf.AddTag(PlaceObjectCode(move), PlaceObjectBody(move));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

TEST(RenderCommand, WritesTheFrameAsPng) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "swf2pdf is not built at " << kProgram;
  TempDir dir;
  WriteFile(dir.File("movie.swf"), TwoFrameMovie());
  // The expected size is 40 × 30 times the scale, and the box moves with it. At scale 2, frame 1's
  // box covers (40..60, 20..40), so (50, 30) is inside. At scale 0.5, frame 3 wraps to frame 1,
  // whose box covers (10..15, 5..10), so (12, 7) is inside.
  struct Case {
    std::string frame, scale;
    int width, height;
    int boxX, boxY;  // a pixel inside the red box
    int stageX, stageY;  // a pixel of the stage colour
  } cases[] = {
      {"0", "1", 40, 30, 5, 5, 25, 15},
      {"1", "1", 40, 30, 25, 15, 5, 5},
      {"2", "1", 40, 30, 5, 5, 25, 15},
      {"1", "2", 80, 60, 50, 30, 10, 10},
      {"3", "0.5", 20, 15, 12, 7, 2, 2},
  };
  for (const Case& c : cases) {
    // Each case writes its own file, so an earlier case's output cannot pass for a later one.
    const std::string out = dir.File("frame" + c.frame + "_" + c.scale + ".png");
    const ProcessResult result =
        RunProcess(kProgram, {"render", dir.File("movie.swf"), "--frame", c.frame, "--scale", c.scale, "-o", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Image image;
    ASSERT_TRUE(ReadPng(out, image)) << out;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    const std::uint8_t* box = image.At(c.boxX, c.boxY);
    // Colours are compared exactly, so the sample pixels are kept away from box edges.
    EXPECT_TRUE(box[0] == 255 && box[1] == 0 && box[2] == 0 && box[3] == 255) << "frame " << c.frame << " box";
    const std::uint8_t* stage = image.At(c.stageX, c.stageY);
    EXPECT_TRUE(stage[0] == 0 && stage[1] == 0 && stage[2] == 255 && stage[3] == 255) << "frame " << c.frame << " stage";
  }
}

// The picture shows what the movie's script loads from its folder: a
// green box at (20, 10) in level 1, over the red one at (0, 0).
TEST(RenderCommand, DrawsTheMoviesItsScriptsLoad) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "swf2pdf is not built at " << kProgram;
  TempDir dir;
  SwfWriter overlay;
  overlay.stage = {0, 800, 0, 600};
  // The rectangle spans (400..600, 200..400) twips, pixels (20..30, 10..20), so (25, 15) falls
  // inside it.
  overlay.AddTag(kTagDefineShape3, SolidRectangleShape(1, {400, 600, 200, 400}, {0, 255, 0, 255}));
  Placement p;
  p.characterId = 1;
  overlay.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  overlay.ShowFrame();
  overlay.End();
  WriteFile(dir.File("overlay.swf"), overlay.Build());
  SwfWriter swf;
  swf.stage = {0, 800, 0, 600};
  swf.SetBackgroundColor(0, 0, 255);
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 200, 0, 200}, {255, 0, 0, 255}));
  swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  // Tag 12 is DoAction. The URL is pushed first and the target last, and GetURL2 with flags 0
  // loads overlay.swf into level 1.
  swf.AddTag(12, ActionAssembler().Push({"overlay.swf", "_level1"}).GetUrl2(0).Build());
  swf.ShowFrame();
  swf.End();
  WriteFile(dir.File("movie.swf"), swf.Build());
  const std::string out = dir.File("frame.png");
  const ProcessResult result = RunProcess(kProgram, {"render", dir.File("movie.swf"), "--frame", "0", "-o", out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Image image;
  ASSERT_TRUE(ReadPng(out, image)) << out;
  const std::uint8_t* own = image.At(5, 5);
  // Only RGB is checked here.
  EXPECT_TRUE(own[0] == 255 && own[1] == 0 && own[2] == 0) << "the movie's red box";
  const std::uint8_t* loaded = image.At(25, 15);
  EXPECT_TRUE(loaded[0] == 0 && loaded[1] == 255 && loaded[2] == 0) << "the loaded movie's green box";
}

TEST(RenderCommand, ExitCodes) {
  if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "swf2pdf is not built at " << kProgram;
  TempDir dir;
  WriteFile(dir.File("movie.swf"), TwoFrameMovie());
  // The text is longer than a header, so the failure must come from the signature check and not
  // from a short read.
  const std::string text = "hello world, this is no movie";  // longer than a movie's header
  WriteFile(dir.File("text.swf"), Bytes(text.begin(), text.end()));
  const std::string movie = dir.File("movie.swf"), png = dir.File("x.png");
  // Usage errors (an option missing or unparsable, a zero scale) exit with 2. Failures while
  // running (an unreadable input, an input that is not a movie, an unwritable output) exit with 1.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // part of stderr
  } cases[] = {
      {{"render", movie, "-o", png}, 2, "--frame"},
      {{"render", movie, "--frame", "0"}, 2, "-o"},
      {{"render", movie, "--frame", "-1", "-o", png}, 2, "--frame"},
      {{"render", movie, "--frame", "x", "-o", png}, 2, "--frame"},
      {{"render", movie, "--frame", "0", "--scale", "0", "-o", png}, 2, "--scale"},
      {{"render", dir.File("missing.swf"), "--frame", "0", "-o", png}, 1, "missing.swf"},
      {{"render", dir.File("text.swf"), "--frame", "0", "-o", png}, 1, "not a SWF movie"},
      {{"render", movie, "--frame", "0", "-o", dir.File("no/such/dir/x.png")}, 1, "x.png"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunProcess(kProgram, c.args);
    // The last argument names the case in a failure message.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
