/*
 * Tests TsfFlashPlayer against the fake Flash control. Each test registers a FakeFlashClass first,
 * so the player created next builds a FakeControl. The test then drives the player and checks what
 * the fake logged (calls, property puts, loads, variables, rectangles and draws), or it fires
 * events through the fake. The suites cover inert players when creation fails, the movie and
 * volume URLs, frame capture into bitmaps and JPEG, the site's ambient properties and services,
 * and the FSCommand relay that queues events for the event loop.
 */
#include "flash/flash_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "flash/binding_names.h"
#include "flash/command_handler.h"
#include "platform/resources.h"
#include "platform/utf16.h"
#include "tests/flash/fake_control.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace flash {
namespace {

using flashtest::FakeFlashClass;
using flashtest::FakeOptions;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Reads a text variant as UTF-8 for comparison with string literals.
std::string Text(const platform::Variant& v) { return Utf16ToUtf8(v.text); }

TEST(PlayerCreationTest, SetsUpActivatesAndAsksForTransparency) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  ASSERT_FALSE(player.Inert());
  auto& control = *fake.last;
  EXPECT_EQ(control.site, static_cast<platform::OleClientSite*>(&player));
  ASSERT_FALSE(control.puts.empty());
  // The first put made during set-up asks for transparent window mode, before any call from the
  // test.
  EXPECT_EQ(control.puts.front().first, kDispWindowMode);
  EXPECT_EQ(Text(control.puts.front().second), "Transparent");
  // The exact set-up order the fake logged: the site is attached first, then a new empty state,
  // one ambient change, and the activation verb.
  EXPECT_EQ(control.calls, (std::vector<std::string>{"SetClientSite", "InitNew", "AmbientChanged -1", "DoVerb -5"}));
  // A windowless object is told that it has the focus.
  EXPECT_EQ(control.messages, std::vector<std::uint32_t>{platform::kMessageSetFocus});
  // The preferred extent of 1 inch becomes 96 pixels, and the bitmaps follow.
  EXPECT_EQ(player.Width(), 96);
  EXPECT_EQ(player.Height(), 96);
  EXPECT_EQ(player.FrameBitmap()->Width(), 96);
  // These are the values before any setter runs: volume 100, no list item selected, and the clear
  // skin.
  EXPECT_EQ(player.Volume(), 100);
  EXPECT_EQ(player.FlashIndex(), -1);
  EXPECT_EQ(player.FLVPlaybackSkin(), TsfFLVSkins::flvclearskin);
}

// Only the last three calls are fixed: close, then drop the event sink, then detach the site, in
// that order.
TEST(PlayerCreationTest, DestructionClosesAndDetaches) {
  FakeFlashClass fake;
  std::shared_ptr<flashtest::FakeControl> control;
  {
    TsfFlashPlayer player;
    control = fake.last;
  }
  const auto& calls = control->calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "Close");
  EXPECT_EQ(calls[calls.size() - 2], "UnadviseEvents");
  EXPECT_EQ(calls.back(), "SetClientSite(null)");
  EXPECT_EQ(control->site, nullptr);
}

// With activates off the fake never calls OnInPlaceActivateEx, and the player must still notice
// that activation did not happen.
TEST(PlayerCreationTest, ControlWithoutInPlaceObjectFailsActivation) {
  FakeOptions options;
  options.activates = false;
  FakeFlashClass fake(options);
  try {
    TsfFlashPlayer player;
    FAIL() << "activation without an in-place object must fail";
  } catch (const ControlError& error) {
    EXPECT_STREQ(error.what(), "OLE control activation failed");
  }
}

// The shared instance counter rises by one while a player lives and falls back when it is
// destroyed, even when set-up is refused part way.
TEST(PlayerCreationTest, InstancesAreCountedAndARefusedSetUpLeavesNothingBehind) {
  const int before = FlashControlDescription().instanceCount->load();
  {
    FakeFlashClass fake;
    TsfFlashPlayer player;
    EXPECT_EQ(FlashControlDescription().instanceCount->load(), before + 1);
  }
  EXPECT_EQ(FlashControlDescription().instanceCount->load(), before);

  FakeOptions options;
  // A failing preferred-size answer aborts set-up; the error joins the step's name with the
  // standard text for E_FAIL.
  options.extentResult = platform::E_FAIL;
  FakeFlashClass fake(options);
  try {
    TsfFlashPlayer player;
    FAIL() << "a refused set-up call must raise";
  } catch (const ControlError& error) {
    EXPECT_STREQ(error.what(), "The control's preferred size: Unspecified error");
  }
  EXPECT_EQ(fake.last->site, nullptr) << "the client site is detached again";
  EXPECT_EQ(FlashControlDescription().instanceCount->load(), before);
}

// Every way the control object can fail to come into being leaves an inert
// player that ignores calls and refuses to capture.
TEST(InertPlayerTest, IgnoresCallsAndFailsToCapture) {
  // These are three ways creation yields no control: no creator, a creator returning null, and a
  // creator that throws.
  const std::vector<std::pair<std::string, ControlCreator>> failures = {
      {"unknown class", nullptr},
      {"creator returns nothing", [] { return std::shared_ptr<FlashControl>(); }},
      {"creator raises", []() -> std::shared_ptr<FlashControl> { throw std::runtime_error("not installed"); }},
  };
  for (const auto& [what, creator] : failures) {
    SCOPED_TRACE(what);
    ScopedControlClass scope(kFlashClassId, creator);
    TsfFlashPlayer player;
    EXPECT_TRUE(player.Inert());
    // An inert player still stores plain properties such as Movie and Width. Its property reads
    // are empty, it has no bitmaps, and both capture calls refuse.
    player.SetMovie(std::string("/tmp/a.swf"));
    EXPECT_EQ(Utf16ToUtf8(player.Movie()), "/tmp/a.swf");
    player.SetControlProperty(kDispFrameNum, 3);
    EXPECT_TRUE(player.GetControlProperty(kDispFrameNum).IsEmpty());
    player.SetFlashVariable(u"a", u"b");
    player.SetWidth(50);
    player.SetHeight(40);
    EXPECT_EQ(player.Width(), 50);
    EXPECT_EQ(player.FrameBitmap(), nullptr);
    EXPECT_EQ(player.CaptureFrameBitmap(), nullptr);
    try {
      player.CaptureFrameJpeg();
      FAIL() << "an inert player must not capture";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("Flash Player control could not be created"), std::string::npos)
          << error.what();
    }
    // Vector drawing is tried on an unbounded recording surface, so the throw comes from the
    // player and not from the target.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    EXPECT_THROW(player.DrawFrameVectors(cr, 2.0), ControlError);
    cairo_destroy(cr);
    cairo_surface_destroy(recording);
  }
}

struct MovieCase {
  const char* movie;
  int majorVersion;
  const char* loaded;          // the URL the control gets, "~" standing for RoutePrefix
  const char* movieDirectory;
  const char* movieAfter;      // what Movie reads afterwards
};

class MoviePropertyTest : public ::testing::TestWithParam<MovieCase> {};

// Replaces a leading ~ with RoutePrefix; for example, "~/tmp/a.swf" becomes RoutePrefix +
// "/tmp/a.swf".
std::string Expand(const char* text) {
  std::string out = text;
  if (!out.empty() && out[0] == '~') out = RoutePrefix + out.substr(1);
  return out;
}

TEST_P(MoviePropertyTest, LoadsTheRightUrlIntoLayerZero) {
  const MovieCase& c = GetParam();
  FakeOptions options;
  options.majorVersion = c.majorVersion;
  FakeFlashClass fake(options);
  TsfFlashPlayer player;
  player.SetMovie(std::string(c.movie));
  ASSERT_EQ(fake.last->loads.size(), 1u);
  EXPECT_EQ(fake.last->loads[0].layer, 0);
  EXPECT_EQ(fake.last->loads[0].url, Expand(c.loaded));
  EXPECT_EQ(player.MovieDirectory(), c.movieDirectory);
  EXPECT_EQ(Utf16ToUtf8(player.Movie()), c.movieAfter);
}

// The cases show the rules. Local paths always get RoutePrefix, while an http URL gets it for
// major version 10 but not for 9. A .flv file loads flvplayback.swf instead, and Movie then reads
// the path back with forward slashes. MovieDirectory keeps everything up to and including the last
// separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoviePropertyTest,
    ::testing::Values(MovieCase{"C:\\m\\a.swf", 9, "~C:\\m\\a.swf", "C:\\m\\", "C:\\m\\a.swf"},
                      MovieCase{"C:\\m\\a.swf", 10, "~C:\\m\\a.swf", "C:\\m\\", "C:\\m\\a.swf"},
                      MovieCase{"http://example.org/m/a.swf", 9, "http://example.org/m/a.swf", "http://example.org/m/",
                                "http://example.org/m/a.swf"},
                      MovieCase{"http://example.org/m/a.swf", 10, "~http://example.org/m/a.swf",
                                "http://example.org/m/", "http://example.org/m/a.swf"},
                      MovieCase{"/tmp/Movies/a.swf", 10, "~/tmp/Movies/a.swf", "/tmp/Movies/", "/tmp/Movies/a.swf"},
                      MovieCase{"C:\\m\\clip.flv", 10, "flvplayback.swf", "C:\\m\\", "C:/m/clip.flv"}));

TEST(MoviePropertyTest, VideoSetsThePlaybackVariables) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetMovie(std::string("C:\\m\\clip.flv"));
  EXPECT_TRUE(player.IsFLV());
  auto& vars = fake.last->variables;
  // The content path is routed like a movie URL, with backslashes turned into slashes.
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.contentPath"]), RoutePrefix + "C:/m/clip.flv");
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.skin"]), "clearoverall.swf");
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.volume"]), "100");

  // Each skin setter rewrites flv.skin at once, and the none skin gives an empty name.
  player.SetFLVPlaybackSkin(TsfFLVSkins::flvmojaveskin);
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.skin"]), "mojave.swf");
  player.SetFLVPlaybackSkin(TsfFLVSkins::flvnoneskin);
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.skin"]), "");
  player.SetVolume(30);
  EXPECT_EQ(Utf16ToUtf8(vars[u"flv.volume"]), "30");
  EXPECT_EQ(fake.last->loads.size(), 1u);  // no volume movie for a video
}

TEST(MoviePropertyTest, SettingTheSameMovieDoesNotReload) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetMovie(std::string("C:\\m\\a.swf"));
  // Setting the same path again is ignored, so loads stays at one.
  player.SetMovie(std::string("C:\\m\\a.swf"));
  EXPECT_EQ(fake.last->loads.size(), 1u);
  player.SetMovie(std::string("C:\\m\\b.swf"));
  EXPECT_EQ(fake.last->loads.size(), 2u);
}

TEST(MoviePropertyTest, RefusedLoadRaisesTheControlsDescription) {
  FakeOptions options;
  options.loadResult = platform::E_FAIL;
  FakeFlashClass fake(options);
  TsfFlashPlayer player;
  // The raised error carries both the control's own error description and the movie path.
  try {
    player.SetMovie(std::string("/tmp/x.swf"));
    FAIL() << "a refused load must raise";
  } catch (const ControlError& error) {
    EXPECT_NE(std::string(error.what()).find("the fake cannot load this"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("/tmp/x.swf"), std::string::npos) << error.what();
  }
}

TEST(PropertyTest, PutsTravelAsTypedVariants) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetScaleMode(1);
  player.SetLoop(true);
  player.SetBase(u"");
  player.SetSAlign(u"TL");
  auto& puts = fake.last->puts;
  // There are five puts, because set-up already made the window-mode put at index 0.
  ASSERT_EQ(puts.size(), 5u);
  EXPECT_EQ(puts[1].first, kDispScaleMode);
  EXPECT_EQ(puts[1].second.type, platform::VariantType::kInt32);
  EXPECT_EQ(puts[1].second.intValue, 1);
  EXPECT_EQ(puts[2].first, kDispLoop);
  EXPECT_EQ(puts[2].second.type, platform::VariantType::kBool);
  // A true boolean travels as -1, the all-bits-set true of OLE variants.
  EXPECT_EQ(puts[2].second.boolValue, -1);
  EXPECT_EQ(puts[3].first, kDispBase);
  EXPECT_TRUE(puts[3].second.nullString);  // an empty text is a null string
  EXPECT_EQ(puts[4].first, kDispSAlign);
  EXPECT_EQ(Text(puts[4].second), "TL");
  EXPECT_EQ(player.ScaleMode(), 1);
  EXPECT_TRUE(player.Loop());
}

TEST(PropertyTest, RefusedPutRaisesTheControlsDescription) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  // Set after construction so that the set-up puts still succeed.
  fake.last->refuseDispId = kDispFrameNum;
  try {
    player.SetFrameNum(2);
    FAIL() << "a refused put must raise";
  } catch (const ControlError& error) {
    EXPECT_NE(std::string(error.what()).find("the fake refuses this property"), std::string::npos);
  }
}

TEST(ResizeTest, WidthThenHeightSizesAllThreeBitmapsAndTheControl) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  // Width and height are applied one at a time. After both, the three bitmaps and the control's
  // position and clip rectangles all match 320 by 200.
  player.SetWidth(320);
  player.SetHeight(200);
  for (TsfBitmap* bitmap : {player.FrameBitmap(), player.BackgroundBitmap(), player.WorkBitmap()}) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 320);
    EXPECT_EQ(bitmap->Height(), 200);
  }
  ASSERT_FALSE(fake.last->rects.empty());
  const auto& [position, clip] = fake.last->rects.back();
  EXPECT_EQ(position, (platform::Rect{0, 0, 320, 200}));
  EXPECT_EQ(clip, (platform::Rect{0, 0, 320, 200}));
  EXPECT_TRUE(player.RepaintAll());
}

TEST(ResizeTest, SizeTheBitmapsCannotHoldRaisesWithTheSize) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  // Each size must fail, and the message must carry the exact pixel size.
  for (auto [width, height] : {std::pair{40000, 100}, std::pair{100, 32768}, std::pair{30000, 30000}}) {
    try {
      player.SetBounds(0, 0, width, height);
      FAIL() << width << " x " << height << " must not be allocated";
    } catch (const BitmapError& error) {
      const std::string expected = "Can't allocate the DIB handle (" + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels)";
      EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(player.Width(), width);  // the visual control took the size first
  }
}

TEST(VolumeTest, OutOfRangeAndUnchangedValuesDoNothing) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  // 101 and -1 are rejected and 100 is the current value, so none of them changes the volume or
  // loads anything.
  for (int volume : {101, -1, 100}) {
    player.SetVolume(volume);
    EXPECT_EQ(player.Volume(), 100);
  }
  EXPECT_TRUE(fake.last->loads.empty());
}

TEST(VolumeTest, LoadsTheVolumeMovieIntoLayerOneWithTheNewByte) {
  FakeOptions options;
  options.bindThroughHost = true;
  FakeFlashClass fake(options);
  TsfFlashPlayer player;
  player.SetVolume(42);
  EXPECT_EQ(player.Volume(), 42);
  ASSERT_EQ(fake.last->loads.size(), 1u);
  EXPECT_EQ(fake.last->loads[0].layer, 1);
  const std::string& url = fake.last->loads[0].url;
  // The URL is RoutePrefix, the 8-character "<stream>" marker, exactly 8 uppercase hex digits, and
  // ".swf". The check after it finds the first character that is not hex exactly 4 from the end.
  ASSERT_EQ(url.size(), RoutePrefix.size() + 8 + 8 + 4) << url;
  EXPECT_EQ(url.substr(0, RoutePrefix.size() + 8), RoutePrefix + "<stream>");
  EXPECT_EQ(url.find_first_not_of("0123456789ABCDEF", RoutePrefix.size() + 8), url.size() - 4);
  EXPECT_EQ(url.substr(url.size() - 4), ".swf");

  // bindThroughHost makes the fake fetch that URL back from the player's bind host, so lastBind
  // holds the bytes the player served.
  ASSERT_EQ(fake.last->lastBindResult, platform::S_OK);
  const auto& served = fake.last->lastBind->bytes;
  const auto resource = platform::FindDataResource("SETVOLUME");
  ASSERT_EQ(served.size(), 167u);
  // The served bytes equal the SETVOLUME resource except byte 99, which carries the new volume.
  EXPECT_EQ(served[99], 42);
  for (std::size_t i = 0; i < served.size(); ++i) {
    if (i != 99) {
      EXPECT_EQ(served[i], resource[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(resource[99], 85) << "the resource itself stays unchanged";
  // Loading the volume movie into layer 1 leaves the Movie property empty.
  EXPECT_EQ(player.Movie(), u"");
}

TEST(LoadMovieFromStreamTest, VideoStreamsGoThroughThePlaybackMovie) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  auto stream = std::make_shared<platform::MemoryStream>(std::vector<std::uint8_t>{'F', 'L', 'V', 1, 5});
  // The stream starts with "FLV" and is left part way in, to show that the player rewinds it.
  stream->Seek(2, platform::SeekOrigin::kBegin);
  player.LoadMovieFromStream(2, stream);
  ASSERT_EQ(fake.last->loads.size(), 1u);
  EXPECT_EQ(fake.last->loads[0].layer, 2);
  // A video stream is not loaded itself. The playback movie goes into the requested layer 2, and
  // the stream's routed URL, ending in .flv, becomes the content path.
  EXPECT_EQ(fake.last->loads[0].url, "flvplayback.swf");
  const std::string path = Utf16ToUtf8(fake.last->variables[u"flv.contentPath"]);
  EXPECT_EQ(path.substr(0, RoutePrefix.size() + 8), RoutePrefix + "<stream>");
  EXPECT_EQ(path.substr(path.size() - 4), ".flv");
  EXPECT_TRUE(player.IsFLV());
  EXPECT_EQ(stream->Position(), 0) << "the stream is rewound";
}

TEST(FlashListTest, IndexLoadsTheClampedItemAndListRemovalDetaches) {
  FakeOptions options;
  options.bindThroughHost = true;
  FakeFlashClass fake(options);
  TsfFlashPlayer player;
  auto list = std::make_unique<TsfFlashList>();
  list->Flashs.Add().LoadData({'F', 'W', 'S', 1}, "one.swf");
  list->Flashs.Add().LoadData({'F', 'W', 'S', 2}, "two.swf");

  player.SetFlashIndex(0);  // no list yet: stored only
  EXPECT_TRUE(fake.last->loads.empty());
  player.SetFlashList(list.get());
  // An index past the end loads the last item, as the served bytes show, while FlashIndex still
  // reads back 5.
  player.SetFlashIndex(5);
  EXPECT_EQ(player.FlashIndex(), 5);
  ASSERT_EQ(fake.last->loads.size(), 1u);
  EXPECT_EQ(fake.last->loads[0].layer, 0);
  EXPECT_EQ(fake.last->lastBind->bytes, (std::vector<std::uint8_t>{'F', 'W', 'S', 2}));

  player.SetMovie(std::string("/tmp/a.swf"));
  // Setting a movie by path drops the list selection.
  EXPECT_EQ(player.FlashIndex(), -1);

  list.reset();
  // Destroying the list clears the player's reference to it.
  EXPECT_EQ(player.FlashList(), nullptr);
  // Without a list the index is only stored. loads stays at 2, counting the list item and the
  // movie loaded by path.
  player.SetFlashIndex(0);
  EXPECT_EQ(fake.last->loads.size(), 2u);
  player.SetFlashList(nullptr);
  // Setting a null list resets the index.
  EXPECT_EQ(player.FlashIndex(), -1);
}

TEST(CaptureTest, DrawsOverAZeroedBitmapWithTheClientRectangle) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetWidth(40);
  player.SetHeight(20);
  player.FrameBitmap()->Fill(0xFF00FF00);  // leftovers must not show
  auto first = player.CaptureFrameBitmap();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->Width(), 40);
  ASSERT_EQ(first->Height(), 20);
  ASSERT_EQ(fake.last->draws.size(), 1u);
  const auto& draw = fake.last->draws[0];
  // The player asks for the content aspect and index -1, drawn into the frame bitmap's context,
  // with bounds equal to the whole client rectangle.
  EXPECT_EQ(draw.aspect, platform::kAspectContent);
  EXPECT_EQ(draw.index, -1);
  EXPECT_EQ(draw.dc, player.FrameBitmap()->DC());
  EXPECT_EQ(draw.bounds, (platform::Rect{0, 0, 40, 20}));

  // Red over the top-left quarter, every other byte 0 (black, fourth byte 0).
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = first->Row(y) + x * 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  };
  // Pixels read as little-endian 32-bit values, so red at full alpha is 0xFFFF0000. The fake fills
  // half of 40 by 20, so x 0..19 and y 0..9 are red, while (20, 0) and (0, 10) stay zero, which
  // also shows the green fill was cleared.
  EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(19, 9), 0xFFFF0000u);
  EXPECT_EQ(pixel(20, 0), 0u);
  EXPECT_EQ(pixel(0, 10), 0u);
  EXPECT_EQ(pixel(39, 19), 0u);

  auto second = player.CaptureFrameBitmap();
  // A second capture draws the same pixels.
  EXPECT_TRUE(first->SamePixels(*second));
}

// The frame is drawn straight into the picture returned; a picture still
// held is never drawn into again, and one let go is used again.
TEST(CaptureTest, EachCaptureDrawsIntoAPictureNobodyHolds) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetWidth(40);
  player.SetHeight(20);
  auto first = player.CaptureFrameBitmap();
  ASSERT_NE(first, nullptr);
  // The returned picture shares its memory with the frame bitmap.
  EXPECT_EQ(player.FrameBitmap()->Pixels(), first->Row(0));
  std::memset(first->Row(0), 0x55, first->ByteCount());  // the holder's own marks
  auto second = player.CaptureFrameBitmap();
  ASSERT_NE(second, nullptr);
  // Because first is still held, the second capture switches to other memory.
  EXPECT_NE(second->Row(0), first->Row(0));
  EXPECT_EQ(first->Row(0)[0], 0x55) << "a held picture is never drawn into";
  EXPECT_EQ(second->Row(0)[0], 0) << "the new picture is cleared and drawn";

  // Resizing with clearOnResize clears the frame bitmap, never the holder's picture.
  player.clearOnResize = true;
  player.SetBounds(0, 0, 40, 20);
  // Byte 2 of the first pixel is the red channel in this byte order.
  EXPECT_EQ(second->Row(0)[2], 0xFF) << "the red the fake drew";

  // Pictures let go are drawn into again, their memory reused.
  const std::uint8_t* firstMemory = first->Row(0);
  const std::uint8_t* secondMemory = second->Row(0);
  first.reset();
  second.reset();
  auto third = player.CaptureFrameBitmap();
  // Either freed buffer may be picked.
  EXPECT_TRUE(third->Row(0) == firstMemory || third->Row(0) == secondMemory);
}

TEST(CaptureTest, PlayerWithoutSizeCapturesNothing) {
  FakeOptions options;
  // An extent of 0 by 0 gives a player with no size, so bitmap capture returns null and JPEG
  // capture raises.
  options.extent = {0, 0};
  FakeFlashClass fake(options);
  TsfFlashPlayer player;
  EXPECT_EQ(player.CaptureFrameBitmap(), nullptr);
  try {
    player.CaptureFrameJpeg();
    FAIL() << "nothing to capture must raise";
  } catch (const platform::PictureError& error) {
    EXPECT_STREQ(error.what(), "Cannot capture a frame: the player has no size (0 x 0 pixels)");
  }
}

TEST(CaptureTest, JpegHasThePlayersSize) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  player.SetBounds(0, 0, 1100, 800);
  auto jpeg = player.CaptureFrameJpeg();
  EXPECT_EQ(jpeg->Width(), 1100);
  EXPECT_EQ(jpeg->Height(), 800);
  // Frame captures come out as 24-bit pictures.
  EXPECT_EQ(jpeg->GetPixelFormat(), platform::PixelFormat::k24Bit);
  platform::MemoryStream stream;
  jpeg->SaveToStream(stream);
  ASSERT_GT(stream.Size(), 4);
  // The saved stream starts with the JPEG start-of-image marker FF D8 and ends with the
  // end-of-image marker FF D9.
  EXPECT_EQ(stream.Bytes()[0], 0xFF);
  EXPECT_EQ(stream.Bytes()[1], 0xD8);
  EXPECT_EQ(stream.Bytes()[stream.Bytes().size() - 2], 0xFF);
  EXPECT_EQ(stream.Bytes().back(), 0xD9);
}

TEST(SiteTest, AmbientPropertiesAndServices) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  platform::Variant value;
  struct Ambient {
    std::int32_t id;
    bool expected;
  };
  // Each ambient property the site answers is a boolean: user mode, message reflection, mnemonics
  // and auto-clip are true, and the rest are false.
  for (const Ambient& a : {Ambient{platform::kAmbientUserMode, true}, Ambient{platform::kAmbientUiDead, false},
                           Ambient{platform::kAmbientMessageReflect, true},
                           Ambient{platform::kAmbientShowGrabHandles, false},
                           Ambient{platform::kAmbientShowHatching, false},
                           Ambient{platform::kAmbientSupportsMnemonics, true},
                           Ambient{platform::kAmbientAutoClip, true}}) {
    ASSERT_EQ(player.GetAmbientProperty(a.id, &value), platform::S_OK) << a.id;
    EXPECT_EQ(value.AsBool(), a.expected) << a.id;
  }
  // Unknown ids are reported as missing members rather than answered with a default.
  EXPECT_EQ(player.GetAmbientProperty(-799, &value), platform::DISP_E_MEMBERNOTFOUND);

  // The site serves itself as the bind host, but only when the bind host interface is asked for;
  // any other interface gets E_NOINTERFACE and a null object.
  platform::Unknown* object = nullptr;
  ASSERT_EQ(player.QueryService(platform::InterfaceId::kBindHost, platform::InterfaceId::kBindHost, &object),
            platform::S_OK);
  EXPECT_EQ(dynamic_cast<platform::BindHost*>(object), static_cast<platform::BindHost*>(&player));
  EXPECT_EQ(player.QueryService(platform::InterfaceId::kBindHost, platform::InterfaceId::kOther, &object),
            platform::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  // Starts out non-null so the test shows that GetWindow clears it: the site has no window.
  platform::WindowHandle window = &player;
  EXPECT_EQ(player.GetWindow(&window), platform::E_FAIL);
  EXPECT_EQ(window, nullptr);
  platform::WindowContext context;
  ASSERT_EQ(player.GetWindowContext(&context), platform::S_OK);
  // The clip spans 0 to 32767 on both axes, and there is no document window.
  EXPECT_EQ(context.clip, (platform::Rect{0, 0, 32767, 32767}));
  EXPECT_EQ(context.document, nullptr);
  EXPECT_EQ(player.RequestBorderSpace({}), platform::E_NOTIMPL);
  cairo_t* dc = nullptr;
  // The site hands out no drawing context.
  EXPECT_EQ(player.GetDC(nullptr, 0, &dc), platform::E_FAIL);
}

TEST(FSCommandRelayTest, DeliversFromTheEventLoopOnlyToLivingPlayers) {
  FakeFlashClass fake;
  TsfCommandHandler& relay = TsfCommandHandler::Instance();
  // The relay is one shared instance, so anything left over from earlier tests is flushed first.
  relay.DeliverPending();
  std::vector<std::string> received;
  {
    TsfFlashPlayer player;
    player.OnHandleFSCommand = [&](const std::u16string& command, const std::u16string& args) {
      received.push_back(Utf16ToUtf8(command) + "(" + Utf16ToUtf8(args) + ")");
    };
    fake.last->FireEvent(kDispFSCommand, {platform::Variant::Text(u"quit"), platform::Variant::Text(u"now")});
    EXPECT_TRUE(received.empty()) << "the handler runs only from the event loop";
    EXPECT_EQ(relay.DeliverPending(), 1);
    EXPECT_EQ(received, std::vector<std::string>{"quit(now)"});

    fake.last->FireEvent(kDispFSCommand, {platform::Variant::Text(u"late"), platform::Variant::Text(u"")});
    // This event is still queued when the player goes out of scope.
    EXPECT_EQ(relay.PendingCount(), 1u);
  }
  EXPECT_EQ(relay.DeliverPending(), 0) << "a destroyed player must not be called";
  EXPECT_EQ(received.size(), 1u);
}

TEST(FSCommandRelayTest, PostsFromManyThreads) {
  FakeFlashClass fake;
  TsfCommandHandler& relay = TsfCommandHandler::Instance();
  relay.DeliverPending();
  int calls = 0;
  TsfFlashPlayer player;
  player.OnHandleFSCommand = [&](const std::u16string&, const std::u16string&) { ++calls; };
  std::atomic<int> wakeUps{0};
  // The counter is atomic because the hook may run on the posting threads.
  relay.SetWakeUp([&] { ++wakeUps; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        fake.last->FireEvent(kDispFSCommand, {platform::Variant::Text(u"c"), platform::Variant::Text(u"a")});
    });
  }
  for (auto& thread : threads) thread.join();
  // Cleared before the test ends, because the hook captures locals of this test by reference.
  relay.SetWakeUp(nullptr);
  EXPECT_EQ(wakeUps.load(), 400);
  // All 400 posts, 4 threads times 100, arrive once each.
  EXPECT_EQ(relay.DeliverPending(), 400);
  EXPECT_EQ(calls, 400);
}

TEST(EventsTest, ReadyStateProgressAndFlashCallReachTheirHandlers) {
  FakeFlashClass fake;
  TsfFlashPlayer player;
  int state = 0, progress = 0;
  std::u16string request;
  player.OnReadyStateChange = [&](int s) { state = s; };
  player.OnProgress = [&](int p) { progress = p; };
  player.OnFlashCall = [&](const std::u16string& r) { request = r; };
  fake.last->FireEvent(kDispReadyStateChange, {platform::Variant::Int(4)});
  fake.last->FireEvent(kDispOnProgress, {platform::Variant::Int(55)});
  fake.last->FireEvent(kDispFlashCall, {platform::Variant::Text(u"<invoke/>")});
  // An id with no handler is ignored and leaves the other results as they were.
  fake.last->FireEvent(12345, {platform::Variant::Int(1)});
  EXPECT_EQ(state, 4);
  EXPECT_EQ(progress, 55);
  EXPECT_EQ(request, u"<invoke/>");
}

}  // namespace
}  // namespace flash
