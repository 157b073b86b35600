// The player component with our engine as its control: real movies reach
// the engine through the bind host and come back as captured frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/player.h"
#include "flash/binding_names.h"
#include "flash/flash_player.h"
#include "platform/utf16.h"
#include "tests/flash/jpeg_decode.h"
#include "tests/support/action_assembler.h"
#include "tests/support/process.h"
#include "tests/support/swf_shapes.h"
#include "tests/support/swf_writer.h"

namespace flash {
namespace {

using testsupport::Bytes;

constexpr int kStageWidth = 200;  // pixels
constexpr int kStageHeight = 100;

// PlaceObject2 of a character at a depth, without a matrix.
Bytes PlaceCharacter(std::uint16_t depth, std::uint16_t id) {
  return {0x02, static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(depth >> 8), static_cast<std::uint8_t>(id),
          static_cast<std::uint8_t>(id >> 8)};
}

void AddRectangle(testsupport::SwfWriter& swf, std::uint16_t id, testsupport::Color color, int x0, int y0, int x1,
                  int y1) {
  testsupport::ShapeBuilder shape(3);
  const int fill = shape.AddFill(testsupport::SolidFill(color.r, color.g, color.b));
  shape.SetStyles(0, fill, 0).Rectangle(x0 * 20, y0 * 20, x1 * 20, y1 * 20);
  swf.AddTag(shape.TagCode(), shape.TagBody(id));
}

// Frame 0: red over the top-left quarter of a blue stage. Frame 1 adds
// green over the bottom-right quarter.
Bytes TwoFrameMovie(bool withBackground = true) {
  testsupport::SwfWriter swf;
  swf.stage = {0, kStageWidth * 20, 0, kStageHeight * 20};
  if (withBackground) swf.SetBackgroundColor(0, 0, 255);
  AddRectangle(swf, 1, {255, 0, 0}, 0, 0, 100, 50);
  swf.AddTag(26, PlaceCharacter(1, 1));
  swf.ShowFrame();
  AddRectangle(swf, 2, {0, 255, 0}, 100, 50, 200, 100);
  swf.AddTag(26, PlaceCharacter(2, 2));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

// A movie without a stage colour that draws green over the bottom-left
// quarter: loaded above another movie.
Bytes OverlayMovie() {
  testsupport::SwfWriter swf;
  swf.stage = {0, kStageWidth * 20, 0, kStageHeight * 20};
  AddRectangle(swf, 1, {0, 255, 0}, 0, 50, 100, 100);
  swf.AddTag(26, PlaceCharacter(1, 1));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

struct Rgb {
  int r, g, b;
};

void ExpectColour(const flashtest::DecodedJpeg& image, int x, int y, Rgb expected, const char* what) {
  const std::uint8_t* p = image.At(x, y);
  const int tolerance = 6;  // JPEG quality 90 on a flat area
  EXPECT_NEAR(p[0], expected.r, tolerance) << what << " red at " << x << "," << y;
  EXPECT_NEAR(p[1], expected.g, tolerance) << what << " green at " << x << "," << y;
  EXPECT_NEAR(p[2], expected.b, tolerance) << what << " blue at " << x << "," << y;
}

flashtest::DecodedJpeg Capture(TsfFlashPlayer& player) {
  auto picture = player.CaptureFrameJpeg();
  platform::MemoryStream stream;
  picture->SaveToStream(stream);
  return flashtest::DecodeJpeg(stream.Bytes());
}

class EnginePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + "/Movies Of Mine";
    path_ = dir_ + "/Two Frames.swf";
    testsupport::WriteFile(path_, TwoFrameMovie());
  }

  // Sizes the player as the conversion does: twice the stage, stage filling it.
  void Prepare(TsfFlashPlayer& player) {
    player.SetWidth(kStageWidth * 2);
    player.SetHeight(kStageHeight * 2);
    player.SetControlProperty(kDispScaleMode, 1);
  }

  testsupport::TempDir temp_;
  std::string dir_;
  std::string path_;
};

TEST_F(EnginePlayerTest, CapturesEachFrameOfAMovieInAnUpperCaseDirectory) {
  TsfFlashPlayer player;
  ASSERT_FALSE(player.Inert());
  player.SetMovie(path_);
  Prepare(player);
  for (int frame : {0, 1, 0}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    player.SetControlProperty(kDispFrameNum, frame);
    const auto image = Capture(player);
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.components, 3);
    EXPECT_FALSE(image.progressive);
    ExpectColour(image, 50, 25, {255, 0, 0}, "red rectangle, top row side");
    ExpectColour(image, 300, 50, {0, 0, 255}, "stage colour");
    ExpectColour(image, 50, 150, {0, 0, 255}, "stage colour");
    ExpectColour(image, 300, 150, frame == 1 ? Rgb{0, 255, 0} : Rgb{0, 0, 255}, "second frame's rectangle");
  }
}

TEST_F(EnginePlayerTest, CaptureMatchesTheEnginesOwnDrawing) {
  TsfFlashPlayer player;
  player.SetMovie(path_);
  Prepare(player);
  player.SetControlProperty(kDispFrameNum, 1);
  // The engine paints every pixel, so the capture does not clear first:
  // leftovers in the frame bitmap must not show.
  player.FrameBitmap()->Fill(0x80FF00FF);
  const auto bitmap = player.CaptureFrameBitmap();
  ASSERT_NE(bitmap, nullptr);

  engine::Player reference;
  reference.LoadMovie(0, engine::Movie::Parse(TwoFrameMovie()));
  reference.GotoFrame(1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
  cairo_t* cr = cairo_create(surface);
  reference.Draw(cr, 0, 0, 400, 200, engine::ScaleMode::kNoBorder);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400 * 4; ++x) differing += bitmap->Row(y)[x] != data[y * stride + x];
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_EQ(differing, 0);
}

// Without a movie the engine draws nothing: the capture is the cleared
// bitmap, not what the frame bitmap held.
TEST_F(EnginePlayerTest, NoMovieCapturesAClearedBitmap) {
  TsfFlashPlayer player;
  Prepare(player);
  player.FrameBitmap()->Fill(0x80FF00FF);
  const auto bitmap = player.CaptureFrameBitmap();
  ASSERT_NE(bitmap, nullptr);
  int nonZero = 0;
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width() * 4; ++x) nonZero += bitmap->Row(y)[x] != 0;
  EXPECT_EQ(nonZero, 0);
}

TEST_F(EnginePlayerTest, StageColourShowsWhereTheMovieDrawsNothing) {
  // Without a SetBackgroundColor the stage is white, and so are the
  // captured pixels outside the shapes: never black.
  testsupport::WriteFile(path_, TwoFrameMovie(false));
  TsfFlashPlayer player;
  player.SetMovie(path_);
  Prepare(player);
  player.SetControlProperty(kDispFrameNum, 0);
  const auto bitmap = player.CaptureFrameBitmap();
  const std::uint8_t* p = bitmap->Row(150) + 300 * 4;
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 255);
}

TEST_F(EnginePlayerTest, LoadsFileUrls) {
  TsfFlashPlayer player;
  player.SetMovie("file://" + path_);
  Prepare(player);
  player.SetControlProperty(kDispFrameNum, 1);
  ExpectColour(Capture(player), 300, 150, {0, 255, 0}, "second frame's rectangle");
}

TEST_F(EnginePlayerTest, MovieInLayerOneLiesAboveLayerZero) {
  testsupport::WriteFile(dir_ + "/Overlay.swf", OverlayMovie());
  TsfFlashPlayer player;
  player.SetMovie(path_);
  Prepare(player);
  player.LoadMovie(1, platform::Utf8ToUtf16(dir_ + "/Overlay.swf"));
  player.SetControlProperty(kDispFrameNum, 0);
  const auto image = Capture(player);
  ExpectColour(image, 50, 25, {255, 0, 0}, "layer 0 stays");
  ExpectColour(image, 50, 150, {0, 255, 0}, "layer 1 above it");
  ExpectColour(image, 300, 50, {0, 0, 255}, "stage colour of layer 0");
}

// The movie's script loads Overlay.swf from its own folder into level 1,
// whether the movie was named by its path or by a file URL.
TEST_F(EnginePlayerTest, ScriptsLoadMoviesFromTheMoviesFolder) {
  testsupport::WriteFile(dir_ + "/Overlay.swf", OverlayMovie());
  // The movie's frame 0 with a DoAction: loadMovieNum("Overlay.swf", 1).
  testsupport::SwfWriter swf;
  swf.stage = {0, kStageWidth * 20, 0, kStageHeight * 20};
  swf.SetBackgroundColor(0, 0, 255);
  AddRectangle(swf, 1, {255, 0, 0}, 0, 0, 100, 50);
  swf.AddTag(26, PlaceCharacter(1, 1));
  swf.AddTag(12, testsupport::ActionAssembler().Push({"Overlay.swf", "_level1"}).GetUrl2(0).Build());
  swf.ShowFrame();
  swf.End();
  const std::string loader = dir_ + "/Loader.swf";
  testsupport::WriteFile(loader, swf.Build());
  for (const std::string& name : {loader, "file://" + loader}) {
    SCOPED_TRACE(name);
    TsfFlashPlayer player;
    player.SetMovie(name);
    Prepare(player);
    player.SetControlProperty(kDispFrameNum, 0);
    EXPECT_EQ(player.ScriptWarnings(), std::vector<std::string>{});
    const auto image = Capture(player);
    ExpectColour(image, 50, 25, {255, 0, 0}, "the movie's own rectangle");
    ExpectColour(image, 50, 150, {0, 255, 0}, "the movie its script loaded into level 1");
  }
}

TEST_F(EnginePlayerTest, VolumeMovieChangesNoPixel) {
  TsfFlashPlayer player;
  player.SetMovie(path_);
  Prepare(player);
  player.SetControlProperty(kDispFrameNum, 1);
  const auto before = player.CaptureFrameBitmap();
  player.SetVolume(40);
  const auto after = player.CaptureFrameBitmap();
  EXPECT_TRUE(before->SamePixels(*after));
}

// The player tells when a capture would repeat the last one: only while
// nothing on the display changed, which frames past the last one the movie
// holds (its header claims more) never do.
TEST_F(EnginePlayerTest, KnowsWhenACaptureWouldShowTheLastOneAgain) {
  testsupport::SwfWriter swf;
  swf.stage = {0, kStageWidth * 20, 0, kStageHeight * 20};
  swf.frameCount = 6;  // the body holds three
  AddRectangle(swf, 1, {255, 0, 0}, 0, 0, 100, 50);
  swf.AddTag(26, PlaceCharacter(1, 1));
  swf.ShowFrame();
  swf.ShowFrame();
  AddRectangle(swf, 2, {0, 255, 0}, 100, 50, 200, 100);
  swf.AddTag(26, PlaceCharacter(2, 2));
  swf.ShowFrame();
  swf.End();
  testsupport::WriteFile(dir_ + "/Short.swf", swf.Build());

  TsfFlashPlayer player;
  player.SetMovie(dir_ + "/Short.swf");
  Prepare(player);
  player.SetControlProperty(kDispFrameNum, 0);
  EXPECT_FALSE(player.ShowsCapturedFrame()) << "nothing captured yet";
  auto last = player.CaptureFrameBitmap();
  EXPECT_TRUE(player.ShowsCapturedFrame());
  // Frame by frame: whether the frame shows the capture before it.
  const bool unchanged[] = {true, false, true, true, true};
  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE(frame);
    player.SetControlProperty(kDispFrameNum, frame);
    const bool same = player.ShowsCapturedFrame();
    EXPECT_EQ(same, unchanged[frame - 1]);
    auto now = player.CaptureFrameBitmap();
    EXPECT_EQ(now->SamePixels(*last), same);
    last = now;
  }
  player.SetWidth(kStageWidth);
  EXPECT_FALSE(player.ShowsCapturedFrame()) << "another size";
  player.CaptureFrameBitmap();
  player.SetControlProperty(kDispScaleMode, 2);
  EXPECT_FALSE(player.ShowsCapturedFrame()) << "another scale mode";
  player.CaptureFrameBitmap();
  player.SetControlProperty(kDispFrameNum, 0);
  EXPECT_FALSE(player.ShowsCapturedFrame()) << "a jump back replays the movie";
}

// Drawn as graphics onto a recording and played back onto pixels, a frame
// shows what its capture shows; the drawing counts as a capture for
// telling whether the next frame shows the same.
TEST_F(EnginePlayerTest, VectorDrawingShowsWhatTheCaptureShows) {
  TsfFlashPlayer player;
  player.SetMovie(path_);
  Prepare(player);
  struct Step {
    int frame;
    bool showsLastDrawing;
  };
  for (const Step step : {Step{0, false}, Step{1, false}, Step{1, true}}) {
    const int frame = step.frame;
    SCOPED_TRACE("frame " + std::to_string(frame));
    player.SetControlProperty(kDispFrameNum, frame);
    EXPECT_EQ(player.ShowsCapturedFrame(), step.showsLastDrawing);
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    player.DrawFrameVectors(cr, 2.0);
    cairo_destroy(cr);
    EXPECT_TRUE(player.ShowsCapturedFrame());
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStageWidth * 2, kStageHeight * 2);
    cr = cairo_create(pixels);
    cairo_set_source_surface(cr, recording, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    const auto bitmap = player.CaptureFrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(player.ShowsCapturedFrame());
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    int differing = 0;
    for (int y = 0; y < kStageHeight * 2; ++y)
      differing += std::memcmp(data + static_cast<std::size_t>(y) * stride, bitmap->Row(y),
                               static_cast<std::size_t>(kStageWidth) * 2 * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ from the capture";
    const auto at = [&](int x, int y) {
      return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride + x * 4);
    };
    EXPECT_EQ(at(50, 25), 0xFFFF0000u);
    EXPECT_EQ(at(300, 150), frame == 1 ? 0xFF00FF00u : 0xFF0000FFu);
    cairo_surface_destroy(pixels);
    cairo_surface_destroy(recording);
  }
}

TEST_F(EnginePlayerTest, MoviesThatCannotBeLoadedRaiseNamingTheMovie) {
  testsupport::WriteFile(dir_ + "/Broken.swf", {'F', 'W', 'S', 10, 8, 0, 0, 0});
  testsupport::WriteFile(dir_ + "/Text.swf", {'h', 'e', 'l', 'l', 'o'});
  struct Case {
    std::string movie;
    std::string reason;
  };
  const Case cases[] = {
      {dir_ + "/Gone.swf", "could not be found"},
      {dir_ + "/Broken.swf", "not a movie the player can read"},
      {dir_ + "/Text.swf", "not a movie the player can read"},
      {"http://example.org/a.swf", "could not be found"},
  };
  for (const Case& c : cases) {
    TsfFlashPlayer player;
    try {
      player.SetMovie(c.movie);
      ADD_FAILURE() << c.movie << " must not load";
    } catch (const ControlError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.movie), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

// Movies that exist nowhere on disk reach the engine only through the
// player's bind host: from an embedded list by name, or from a stream.
TEST_F(EnginePlayerTest, MoviesComeThroughTheBindHost) {
  TsfFlashList list;
  list.Flashs.Add().LoadData(OverlayMovie(), "Overlay.swf");
  list.Flashs.Add().LoadData(TwoFrameMovie(), "Intro.SWF");

  TsfFlashPlayer byName;
  byName.SetFlashList(&list);
  byName.SetMovie(std::string("http://nowhere.example/movies/intro.swf"));
  Prepare(byName);
  byName.SetControlProperty(kDispFrameNum, 1);
  const auto fromList = Capture(byName);
  ExpectColour(fromList, 50, 25, {255, 0, 0}, "list movie, frame 1");
  ExpectColour(fromList, 300, 150, {0, 255, 0}, "list movie, frame 1");

  TsfFlashPlayer byIndex;
  byIndex.SetFlashList(&list);
  byIndex.SetFlashIndex(7);  // clamped to the last movie
  Prepare(byIndex);
  byIndex.SetControlProperty(kDispFrameNum, 0);
  const auto fromStream = Capture(byIndex);
  ExpectColour(fromStream, 50, 25, {255, 0, 0}, "streamed movie, frame 0");
  ExpectColour(fromStream, 300, 150, {0, 0, 255}, "streamed movie, frame 0");
}

TEST_F(EnginePlayerTest, ReportsVersionTenAndTakesTransparent) {
  TsfFlashPlayer player;
  EXPECT_EQ(player.GetControlProperty(kDispWindowMode).text, u"Transparent");
  player.SetMovie(path_);
  player.SetControlProperty(kDispFrameNum, 1);
  EXPECT_EQ(player.FrameNum(), 1);
  EXPECT_THROW(player.SetControlProperty(kDispFrameNum, -1), ControlError);
  EXPECT_THROW(player.SetControlProperty(kDispScaleMode, 9), ControlError);
  EXPECT_THROW(player.SetControlProperty(9999, 1), ControlError);
}

}  // namespace
}  // namespace flash
