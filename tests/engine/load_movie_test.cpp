// Movies that scripts load from beside the movie played: into a clip and
// into a level, drawn through their own dictionaries and caches (the child
// uses the parent's character ids for other pictures), their scripts run,
// the urls refused, and the one budget of loads a player has.

#include "engine/movie_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/parse/action_code.h"
#include "engine/player.h"
#include "tests/support/action_assembler.h"
#include "tests/support/canvas.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

constexpr int kDoAction = 12;
constexpr Color kGrey{40, 40, 40}, kRed{255, 0, 0}, kGreen{0, 255, 0};

// loadMovie(url, target): GetURL2 with its load-target flag.
ActionAssembler& LoadInto(ActionAssembler& a, const std::string& url, const std::string& target) {
  return a.Push({url, target}).GetUrl2(0x40);
}
// loadMovieNum(url, level): GetURL2 to "_levelN".
ActionAssembler& LoadLevel(ActionAssembler& a, const std::string& url, int level) {
  return a.Push({url, "_level" + std::to_string(level)}).GetUrl2(0);
}

// A 100 × 50 pixel movie on grey whose bitmap 1 is one pixel of `color`,
// shown by shape 2 as a 10 × 10 square at depth 1, placed at y = `y`
// pixels. Sprite 3 is an empty clip, placed as "holder" at x = 40 pixels
// with an onClipEvent(load) that traces "holder load". The frames run
// `scripts`; frame 1 moves the square 10 pixels down.
Bytes TestMovie(Color color, int y, const std::vector<ActionAssembler>& scripts, bool holder) {
  SwfWriter swf;
  swf.version = 8;
  swf.stage = {0, 2000, 0, 1000};
  swf.SetBackgroundColor(kGrey.r, kGrey.g, kGrey.b);
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, color.r, color.g, color.b}));
  swf.AddTag(kTagDefineShape3, BitmapRectangleShape(2, {0, 200, 0, 200}, 1, 0x43, 200));
  swf.AddTag(kTagDefineSprite, SpriteBody(3, 1, EncodeTag(kTagShowFrame, {})));
  for (std::size_t f = 0; f < scripts.size(); ++f) {
    Placement square;
    square.depth = 1;
    square.move = f > 0;
    if (f == 0) square.characterId = 2;
    square.matrix = TestMatrix{1, 0, 0, 1, 0, (y + 10 * static_cast<int>(f)) * 20};
    swf.AddTag(PlaceObjectCode(square), PlaceObjectBody(square));
    if (f == 0 && holder) {
      Placement clip;
      clip.depth = 2;
      clip.characterId = 3;
      clip.name = "holder";
      clip.matrix = TestMatrix{1, 0, 0, 1, 800, 0};
      swf.AddTag(kTagPlaceObject2, PlaceObjectWithClipActions(
                                       clip, {{engine::kEventLoad, ActionAssembler().Push({"holder load"}).Trace().Build()}}));
    }
    if (scripts[f].Size() > 0) swf.AddTag(kDoAction, scripts[f].Build());
    swf.ShowFrame();
  }
  swf.End();
  return swf.Build();
}

// A folder holding the movies a test plays, and a player for them.
class LoadMovieTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const Bytes& bytes) { WriteFile(folder_.File(name), bytes); }
  void Play(const Bytes& main, int frame, bool withFolder = true) {
    if (withFolder) player_.SetMovieFolder(folder_.path());
    player_.LoadMovie(0, engine::Movie::Parse(main));
    player_.GotoFrame(frame);
    image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50), cairo_surface_destroy);
    cairo_t* cr = cairo_create(image_.get());
    player_.Draw(cr, 0, 0, 100, 50, engine::ScaleMode::kExactFit);
    cairo_destroy(cr);
    cairo_surface_flush(image_.get());
  }
  void ExpectPixel(int x, int y, Color expected, const std::string& what) {
    const Color c = ImageColor(image_.get(), x, y);
    EXPECT_TRUE(c.r == expected.r && c.g == expected.g && c.b == expected.b)
        << what << " at (" << x << "," << y << "): got (" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
  }

  TempDir folder_;
  engine::Player player_;
  std::shared_ptr<cairo_surface_t> image_;
};

// The parent: a red square at y = 30, "holder" at x = 40; frame 0 sets
// _root.marker, loads child.swf into the holder and into level 1.
Bytes ParentMovie() {
  ActionAssembler first;
  first.Set("marker", "parent");
  LoadInto(first, "child.swf", "holder");
  LoadLevel(first, "child.swf", 1);
  return TestMovie(kRed, 30, {first, ActionAssembler()}, true);
}

// The child: its own bitmap 1 and shape 2 (green), its script telling
// what its _root holds.
Bytes ChildMovie() {
  ActionAssembler script;
  script.Push({"child sees "}).Get("_root.marker").Op(kActionAdd2).Trace();
  return TestMovie(kGreen, 0, {script, ActionAssembler()}, false);
}

TEST_F(LoadMovieTest, ChildDrawnInAClipAndInALevelWithItsOwnCharacters) {
  Write("child.swf", ChildMovie());
  Play(ParentMovie(), 0);
  EXPECT_EQ(player_.TakeScriptWarnings(), std::vector<std::string>{});
  ExpectPixel(5, 35, kRed, "the parent's square");
  ExpectPixel(45, 5, kGreen, "the child in the holder, with its own bitmap 1");
  ExpectPixel(5, 5, kGreen, "the child in level 1");
  ExpectPixel(25, 5, kGrey, "between them");
  ExpectPixel(45, 35, kGrey, "below the holder");
  // The holder's load event fires for its empty first content and again
  // for the movie loaded into it; _root in the clip is the level's root,
  // in level 1 its own.
  EXPECT_EQ(player_.TakeScriptTraces(),
            (std::vector<std::string>{"holder load", "child sees parent", "holder load", "child sees undefined"}));
}

TEST_F(LoadMovieTest, LoadedTimelinesStepWithTheParent) {
  Write("child.swf", ChildMovie());
  Play(ParentMovie(), 1);
  ExpectPixel(5, 45, kRed, "the parent's square, moved by its frame 1");
  ExpectPixel(45, 15, kGreen, "the child in the holder at its frame 1");
  ExpectPixel(45, 5, kGrey, "where the child's square was at its frame 0");
  ExpectPixel(5, 15, kGreen, "the child in level 1 at its frame 1");
}

TEST_F(LoadMovieTest, LockRootMakesTheLoadedClipItsOwnRoot) {
  ActionAssembler script;
  script.Set("_lockroot", true);
  script.Push({"locked child sees "}).Get("_root.marker").Op(kActionAdd2).Trace();
  Write("child.swf", TestMovie(kGreen, 0, {script}, false));
  ActionAssembler first;
  first.Set("marker", "parent");
  LoadInto(first, "child.swf", "holder");
  Play(TestMovie(kRed, 30, {first}, true), 0);
  const std::vector<std::string> traces = player_.TakeScriptTraces();
  EXPECT_NE(std::find(traces.begin(), traces.end(), "locked child sees undefined"), traces.end())
      << testing::PrintToString(traces);
}

// mcl.<event> = function(t, more) { trace(label + t._name + more); }
ActionAssembler& OnLoadEvent(ActionAssembler& a, const std::string& event, const std::string& label) {
  ActionAssembler body;
  body.Push({label}).Get("t").Push({"_name"}).Op(kActionGetMember).Op(kActionAdd2);
  body.Get("more").Op(kActionAdd2).Trace();
  a.Get("mcl").Push({event});
  a.DefineFunction("", {"t", "more"}, body);
  return a.Op(kActionSetMember);
}

// A MovieClipLoader hears of a refused load (onLoadError), then of the
// child's: onLoadStart when it is in the clip, onLoadInit after its first
// frame's script and the clip's load event.
TEST_F(LoadMovieTest, MovieClipLoaderTellsItsListeners) {
  Write("child.swf", ChildMovie());
  ActionAssembler first;
  first.Set("marker", "parent");
  first.Push({"mcl", Int{0}, "MovieClipLoader"}).Op(kActionNewObject).Op(kActionSetVariable);
  OnLoadEvent(first, "onLoadError", "error ");
  OnLoadEvent(first, "onLoadStart", "start ");
  OnLoadEvent(first, "onLoadInit", "init ");
  for (const char* url : {"missing.swf", "child.swf"}) {
    first.Push({std::string("loadClip ") + url + " "});
    first.Push({"holder", url}).Get("mcl").CallMethod("loadClip", 2).Op(kActionAdd2).Trace();
  }
  Play(TestMovie(kRed, 30, {first}, true), 0);
  EXPECT_EQ(player_.TakeScriptTraces(),
            (std::vector<std::string>{"holder load", "loadClip missing.swf false", "loadClip child.swf true",
                                      "error holderURLNotFound", "start holderundefined", "child sees parent",
                                      "holder load", "init holderundefined"}));
  ExpectPixel(45, 5, kGreen, "the child in the holder");
}

TEST_F(LoadMovieTest, RefusedUrlsWarnAndLoadNothing) {
  fs::create_directories(folder_.File("movies"));
  fs::create_directories(folder_.File("outside"));
  Write("outside/secret.swf", ChildMovie());
  fs::create_symlink("../outside/secret.swf", folder_.File("movies/link.swf"));
  WriteFile(folder_.File("movies/notes.swf"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
  struct Case {
    const char* url;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"/etc/hosts", "it is an absolute path"},
      {"../outside/secret.swf", "it climbs out of the movie's folder with .."},
      {"http://example.com/child.swf", "only files beside the movie are loaded, not http: urls"},
      {"link.swf", "it leads outside the movie's folder"},
      {"missing.swf", "no such file beside the movie"},
      {"notes.swf", "it is not a movie the player can read"},
  };
  ActionAssembler first;
  for (const Case& c : cases) LoadInto(first, c.url, "holder");
  const Bytes parent = TestMovie(kRed, 30, {first}, true);
  WriteFile(folder_.File("movies/parent.swf"), parent);
  player_.SetMovieFolder(folder_.File("movies"));
  Play(parent, 0, false);
  const std::vector<std::string> warnings = player_.TakeScriptWarnings();
  ASSERT_EQ(warnings.size(), cases.size()) << testing::PrintToString(warnings);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string start = std::string("the movie \"") + cases[i].url + "\" was not loaded into holder: ";
    EXPECT_EQ(warnings[i].substr(0, start.size()), start) << warnings[i];
    EXPECT_NE(warnings[i].find(cases[i].reason), std::string::npos) << warnings[i];
  }
  ExpectPixel(45, 5, kGrey, "the holder stays empty");
}

TEST_F(LoadMovieTest, WithoutAFolderNothingIsLoaded) {
  Write("child.swf", ChildMovie());
  Play(ParentMovie(), 0, false);
  const std::vector<std::string> warnings = player_.TakeScriptWarnings();
  ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
  EXPECT_EQ(warnings[0], "the movie \"child.swf\" was not loaded into holder: the movie's folder is not known");
  EXPECT_EQ(warnings[1], "the movie \"child.swf\" was not loaded into _level1: the movie's folder is not known");
  ExpectPixel(45, 5, kGrey, "the holder stays empty");
  ExpectPixel(5, 5, kGrey, "level 1 stays empty");
}

// A movie that loads itself into its holder on every load, each copy one
// clip deeper, and one that replaces level 1 by itself forever: both stop
// at the budget with one warning, and the conversion goes on.
TEST_F(LoadMovieTest, MoviesLoadingThemselvesStopAtTheBudget) {
  for (bool level : {false, true}) {
    SCOPED_TRACE(level ? "into level 1" : "into its holder");
    ActionAssembler first;
    if (level)
      LoadLevel(first, "self.swf", 1);
    else
      LoadInto(first, "self.swf", "holder");
    const Bytes self = TestMovie(kRed, 30, {first}, true);
    Write("self.swf", self);
    engine::Player player;
    player.SetMovieFolder(folder_.path());
    player.LoadMovie(0, engine::Movie::Parse(self));
    player.GotoFrame(engine::kMaxLoadedMovies + 10);
    EXPECT_EQ(player.CurrentFrame(), engine::kMaxLoadedMovies + 10);
    const std::vector<std::string> warnings = player.TakeScriptWarnings();
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("the movie \"self.swf\" was not loaded"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("was asked for " + std::to_string(engine::kMaxLoadedMovies) + " movies already"),
              std::string::npos)
        << warnings[0];
  }
}

// Where urls lead, and why the others are refused: a folder "movies" with
// child.swf, sub/deep.swf, a link to sub inside and one to a file outside.
TEST(ResolveLocalMovie, AcceptsOnlyFilesInTheFolderOrBelow) {
  TempDir root;
  const fs::path folder = fs::path(root.path()) / "movies";
  fs::create_directories(folder / "sub");
  fs::create_directories(fs::path(root.path()) / "outside");
  WriteFile((folder / "child.swf").string(), {1});
  WriteFile((folder / "sub" / "deep.swf").string(), {1});
  WriteFile((fs::path(root.path()) / "outside" / "secret.swf").string(), {1});
  fs::create_directory_symlink("sub", folder / "inner");
  fs::create_symlink("../outside/secret.swf", folder / "escape.swf");
  const fs::path real = fs::canonical(folder);
  struct Case {
    const char* url;
    const char* leadsTo;  // below the folder; null: refused for `reason`
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"child.swf", "child.swf", nullptr},
      {"./child.swf", "child.swf", nullptr},
      {"sub/deep.swf", "sub/deep.swf", nullptr},
      {"sub\\deep.swf", "sub/deep.swf", nullptr},
      {"sub%2Fdeep.swf", "sub/deep.swf", nullptr},
      {"file:child.swf", "child.swf", nullptr},
      {"FILE:sub/deep.swf", "sub/deep.swf", nullptr},
      {"child.swf?frame=2#top", "child.swf", nullptr},
      {"inner/deep.swf", "sub/deep.swf", nullptr},
      {"", nullptr, "it names no file"},
      {"?child.swf", nullptr, "it names no file"},
      {"/etc/passwd", nullptr, "it is an absolute path"},
      {"file:///etc/passwd", nullptr, "it is an absolute path"},
      {"file://host/child.swf", nullptr, "it is an absolute path"},
      {"\\\\server\\share\\child.swf", nullptr, "it is an absolute path"},
      {"../outside/secret.swf", nullptr, "with .."},
      {"sub/../child.swf", nullptr, "with .."},
      {"..\\outside\\secret.swf", nullptr, "with .."},
      {"%2e%2e/outside/secret.swf", nullptr, "with .."},
      {"sub/..", nullptr, "with .."},
      {"http://example.com/child.swf", nullptr, "not http: urls"},
      {"C:\\movies\\child.swf", nullptr, "not c: urls"},
      {"javascript:alert(1)", nullptr, "not javascript: urls"},
      {"escape.swf", nullptr, "it leads outside the movie's folder"},
      {"missing.swf", nullptr, "no such file beside the movie"},
      {"sub", nullptr, "it is not a file"},
      {"child.swf%00.txt", nullptr, "NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const engine::LocalMovieUrl where = engine::ResolveLocalMovie(folder, c.url);
    if (c.leadsTo) {
      EXPECT_EQ(where.refusal, "");
      EXPECT_EQ(where.path, real / c.leadsTo);
    } else {
      EXPECT_TRUE(where.path.empty());
      EXPECT_NE(where.refusal.find(c.reason), std::string::npos) << where.refusal;
    }
  }
  EXPECT_EQ(engine::ResolveLocalMovie({}, "child.swf").refusal, "the movie's folder is not known");
}

}  // namespace
