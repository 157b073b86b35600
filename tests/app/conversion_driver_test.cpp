/*
 * Tests app::RunConversion by letting it drive recording fakes. Each test writes a small SWF into
 * a temporary directory through MovieFile. It then runs the conversion with collaborators from
 * apptest::RecordingCollaborators, which append one text entry per call to a shared Log. The Log,
 * or counts of entries in it, is compared with sequences built by Prologue, FramePassTo, FramePass
 * and Epilogue. FakeSettings makes chosen fake calls throw, return failure, or report warnings,
 * text, repeated pictures or an adjusted size, so each test shows how an error, a cancellation or
 * an option changes the call order. Whole logs are compared only in one-thread runs; the thread
 * tests compare facade calls and counts.
 */
#include "app/conversion_driver.h"
#include "app/conversion_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "swf/swf_header.h"
#include "tests/app/recording_fakes.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

using apptest::FakeSettings;
using apptest::Log;
using testsupport::SwfWriter;

namespace {

// Everything on the calling thread: each frame's page is filled before the
// next frame is captured, so the log is one sequence.
app::ConversionOptions OneThread() {
  app::ConversionOptions options;
  // With one thread, each worker.start falls at a fixed place in the log. The
  // ConversionDriverThreads tests set other counts, and they compare only facade calls and counts
  // rather than whole logs.
  options.threads = 1;
  return options;
}

// A movie file with the given stage and header frame count.
struct MovieFile {
  // Owns the directory holding both files, so the two paths below stay usable for as long as the
  // MovieFile lives.
  testsupport::TempDir dir;
  std::string swf;
  // Only a name: the conversion is expected to create this file, and the refusal tests check that
  // nothing is made before it would be.
  std::string pdf;

  // The default stage of 0..11000 by 0..8000 twips gives, through PlayerLength, the 1100 x 800
  // player that most expected logs use.
  MovieFile(int frameCount, testsupport::Rect stage = {0, 11000, 0, 8000},
            testsupport::Compression compression = testsupport::Compression::kNone) {
    SwfWriter writer;
    writer.compression = compression;
    writer.version = compression == testsupport::Compression::kLzma ? 13 : 8;
    writer.stage = stage;
    // The header's frame count is set apart from the frames written below, so a header claiming 0,
    // 5, 9 or 12 frames is still written as given.
    writer.frameCount = frameCount;
    writer.SetBackgroundColor(255, 255, 255);
    // At most three ShowFrame tags are written, so a header claiming more frames has a shorter
    // body; the expected logs still run over the header's full count.
    for (int i = 0; i < std::min(frameCount, 3); ++i) writer.ShowFrame();
    writer.End();
    swf = dir.File("movie.swf");
    pdf = dir.File("movie.pdf");
    // The movie is written before any conversion runs, so the tests that expect an empty log are
    // refused for their stage, options or file name, not for a missing file.
    testsupport::WriteFile(swf, writer.Build());
  }
};

// The calls before the frame loop for a player of w x h.
Log Prologue(const MovieFile& movie, int w, int h, int frameCount) {
  // Document info and SetSpillTarget(pdf) come before the frame loop, and the page size is set
  // from the w and h passed in, after the player has been sized. AddPages receives one less than
  // the page count, for example AddPages(1) for the two-frame movies in the page size test.
  return {"facade.create",
          "facade.SetInfoEntry(Title,movie.swf)",
          "player.create",
          "player.Movie=" + movie.swf,
          "player.Width=" + std::to_string(w),
          "player.Height=" + std::to_string(h),
          "player.SetControlProperty(120,1)",
          "facade.SetPageSize(" + std::to_string(w) + "," + std::to_string(h) + ")",
          "facade.SetOriginCorner(1)",
          "facade.SetImageImportMode(0)",
          "facade.SetSpillTarget(" + movie.pdf + ")",
          "facade.AddPages(" + std::to_string(frameCount - 1) + ")"};
}

// One whole pass of the frame loop: frame `frame` onto page `page`, the
// picture placed with `placement` ("left,top,width,height").
Log FramePassTo(int frame, int page, const std::string& placement) {
  // A pass selects the frame through SetControlProperty(107, frame), captures and saves a JPEG,
  // then makes `page` current. It imports the image and selects it by that same page number,
  // places it, releases the picture and logs a worker start. The number in SetCurrentImage is what
  // ImagesShown reads back later.
  const std::string pageText = std::to_string(page);
  return {"player.SetControlProperty(107," + std::to_string(frame) + ")",
          "player.CaptureFrameJpeg",
          "picture.SaveToStream",
          "facade.SetCurrentPage(" + pageText + ")",
          "facade.ImportImage(JPEG of frame " + std::to_string(frame) + ",0)",
          "facade.SetCurrentImage(" + pageText + ")",
          "facade.PlaceImage(" + placement + ")",
          "picture.release",
          "worker.start"};
}

// One whole pass of the frame loop for frame i, as the default options make it.
Log FramePass(int i, int w, int h) {
  // Frame i goes onto page i + 1 and covers it from the corner. For example, frame 0 of a 1100 x
  // 800 player goes on page 1 at 0,0,1100,800.
  return FramePassTo(i, i + 1, "0,0," + std::to_string(w) + "," + std::to_string(h));
}

// The player is released before the file is written, and one more worker start follows the
// facade's release. The failure and cancellation tests check that this tail is missing.
Log Epilogue(const MovieFile& movie) {
  return {"player.release", "facade.WriteToFile(" + movie.pdf + ")", "facade.release", "worker.start"};
}

void Append(Log& log, const Log& more) { log.insert(log.end(), more.begin(), more.end()); }

// std::count returns a difference type, so the result is kept as a long and compared with int
// counts.
long Count(const Log& log, const std::string& entry) { return std::count(log.begin(), log.end(), entry); }

TEST(ConversionDriver, CallsTheCollaboratorsInOrderForZeroOneAndManyFrames) {
  // 0 frames checks that the loop is skipped entirely and 1 checks a single pass. 2 and 5 check
  // that passes repeat; 5 is more than the three frames MovieFile writes into the body.
  for (int frames : {0, 1, 2, 5}) {
    SCOPED_TRACE(frames);
    MovieFile movie(frames);
    Log log;
    FakeSettings settings;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());

    Log expected = Prologue(movie, 1100, 800, frames);
    for (int i = 0; i < frames; ++i) Append(expected, FramePass(i, 1100, 800));
    Append(expected, Epilogue(movie));
    EXPECT_EQ(log, expected);
    // n frames start n + 1 workers; a movie of 0 frames starts one.
    EXPECT_EQ(Count(log, "worker.start"), frames + 1);
  }
}

TEST(ConversionDriver, PlayerSizeIsTheStageInTwipsDividedByTen) {
  struct Case {
    const char* name;
    testsupport::Rect stage;
    int width, height;
  };
  // Each length is (max - min) / 10 in whole pixels. So 10999 / 10 = 1099 and 8009 / 10 = 800, and
  // -100..11000 spans 11100 twips, or 1110 pixels. 5792 x 5793 = 33553056 pixels is accepted; it
  // is just under the 33554432 named in the refusal test.
  const Case cases[] = {
      {"550 x 400 pixels", {0, 11000, 0, 8000}, 1100, 800},
      {"division truncates", {0, 10999, 0, 8009}, 1099, 800},
      {"negative xmin spans the whole stage", {-100, 11000, -2000, 8000}, 1110, 1000},
      {"largest frame", {0, 57920, 0, 57930}, 5792, 5793},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // PlayerLength is checked both directly and through a full conversion, so the computed size
    // and the sizes in the log must agree.
    EXPECT_EQ(app::PlayerLength(c.stage.xmin, c.stage.xmax), c.width);
    EXPECT_EQ(app::PlayerLength(c.stage.ymin, c.stage.ymax), c.height);
    MovieFile movie(1, c.stage);
    Log log;
    FakeSettings settings;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
    Log expected = Prologue(movie, c.width, c.height, 1);
    Append(expected, FramePass(0, c.width, c.height));
    Append(expected, Epilogue(movie));
    EXPECT_EQ(log, expected);
  }
}

TEST(ConversionDriver, PageAndPictureSizesComeFromThePlayersReportedSize) {
  MovieFile movie(1);
  Log log;
  FakeSettings settings;
  // The fake player reports a size other than the one it was given; the expected 1103 x 803 shows
  // the change in both dimensions.
  settings.widthAdjust = 3;  // the player settles on a slightly other size
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
  // The player is still asked for 1100, but the page and the placement use 1103 x 803. So the
  // driver takes the page size from the player's reported size, not from its own request.
  EXPECT_EQ(Count(log, "player.Width=1100"), 1);
  EXPECT_EQ(Count(log, "facade.SetPageSize(1103,803)"), 1);
  EXPECT_EQ(Count(log, "facade.PlaceImage(0,0,1103,803)"), 1);
}

// What the player found damaged in the movie comes back with the result;
// the PDF is still written from what could be read.
TEST(ConversionDriver, ResultCarriesThePlayersMovieWarnings) {
  // Both an empty list and a list of two warnings must come back unchanged. Either way both frames
  // become pages and the PDF is written exactly once.
  for (const std::vector<std::string>& warnings :
       {std::vector<std::string>{}, std::vector<std::string>{"tag 20 at byte 34: bitmap data cannot be decoded",
                                                             "the movie data ends after 90 of the 120 bytes"}}) {
    MovieFile movie(2);
    Log log;
    FakeSettings settings;
    settings.movieWarnings = warnings;
    const app::ConversionResult result =
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
    EXPECT_EQ(result.warnings, warnings);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(Count(log, "facade.WriteToFile(" + movie.pdf + ")"), 1);
  }
}

TEST(ConversionDriver, CompressedMoviesConvertLikePlainOnes) {
  // zlib and LZMA bodies must give the same calls as an uncompressed movie. The 2000 x 1000 twip
  // stage makes a 200 x 100 player.
  for (auto compression : {testsupport::Compression::kZlib, testsupport::Compression::kLzma}) {
    MovieFile movie(2, {0, 2000, 0, 1000}, compression);
    Log log;
    FakeSettings settings;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
    Log expected = Prologue(movie, 200, 100, 2);
    Append(expected, FramePass(0, 200, 100));
    Append(expected, FramePass(1, 200, 100));
    Append(expected, Epilogue(movie));
    EXPECT_EQ(log, expected);
  }
}

// Runs a conversion expected to raise; returns the log and the error text.
std::string ExpectFailure(const MovieFile& movie, const FakeSettings& settings, Log& log) {
  // ConversionCancelled is caught before std::exception, which would otherwise match it. A
  // cancellation therefore adds two failures and returns an empty string, just as a run that
  // throws nothing does.
  try {
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
  } catch (const app::ConversionCancelled&) {
    ADD_FAILURE() << "a failure was reported as a cancellation";
  } catch (const std::exception& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

// Stages the conversion cannot make pages of are refused before anything
// is created, naming the movie and the frame size: no page of negative or
// zero size, no frame beyond the memory its pictures may take.
TEST(ConversionDriver, EmptyReversedAndHugeStagesAreRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* name;
    testsupport::Rect stage;
    int width, height;
    const char* message;
  };
  // Reversed: (5 - 100) / 10 = -9 and (7991 - 8000) / 10 = 0, both truncated toward zero. A 0..9
  // twip width gives 0 pixels. The widest rectangle spans 2^31 - 1 twips, 214748364 pixels. 5792 x
  // 5794 = 33558848 is just over the 33554432-pixel limit.
  const Case cases[] = {
      {"reversed rectangle truncates toward zero", {100, 5, 8000, 7991}, -9, 0,
       "the stage is empty or reversed (frames of -9 x 0 pixels); a page needs a stage of at least 1 x 1 pixels"},
      {"narrower than a player pixel", {0, 9, 0, 8000}, 0, 800, "the stage is empty or reversed (frames of 0 x 800"},
      {"widest 31-bit rectangle", {-(1 << 30), (1 << 30) - 1, 0, 20}, 214748364, 2,
       "the stage is too large: its frames would be 214748364 x 2 pixels, more than the 33554432 pixels"},
      {"one pixel more than the largest frame", {0, 57920, 0, 57940}, 5792, 5794,
       "the stage is too large: its frames would be 5792 x 5794 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::PlayerLength(c.stage.xmin, c.stage.xmax), c.width);
    EXPECT_EQ(app::PlayerLength(c.stage.ymin, c.stage.ymax), c.height);
    MovieFile movie(1, c.stage);
    Log log;
    FakeSettings settings;
    const std::string error = ExpectFailure(movie, settings, log);
    // rfind(prefix, 0) == 0 only checks that the message starts with the movie path, a colon and
    // the case's text; the message may go on after that.
    EXPECT_EQ(error.rfind(movie.swf + ": " + c.message, 0), 0u) << error;
    // An empty log shows the stage is checked before the facade exists. In contrast, a failed
    // player creation leaves facade calls behind.
    EXPECT_TRUE(log.empty()) << "nothing created: " << log.size() << " calls";
  }
}

// A header of no frames still gives a PDF of one page, with a warning.
TEST(ConversionDriver, AMovieOfNoFramesWarns) {
  MovieFile movie(0);
  Log log;
  FakeSettings settings;
  const app::ConversionResult result =
      app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings));
  EXPECT_EQ(result.pages, 1);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"the header claims no frames; the PDF has one blank page"});
}

TEST(ConversionDriver, AnErrorOnFrameKReleasesEverythingAndWritesNothing) {
  const int frames = 4;
  struct Case {
    const char* name;
    int k;
    bool saveThrows;
    Log tail;  // the calls after frame k's SetControlProperty
    const char* message;
  };
  // The capture cases log no picture entries because no picture exists yet. When saving fails, the
  // picture was made, so it is released before the player and the facade.
  const Case cases[] = {
      {"capture raises on the first frame", 0, false,
       {"player.CaptureFrameJpeg", "player.release", "facade.release"}, "capture failed on frame 0"},
      {"capture raises on a middle frame", 2, false,
       {"player.CaptureFrameJpeg", "player.release", "facade.release"}, "capture failed on frame 2"},
      {"capture raises on the last frame", 3, false,
       {"player.CaptureFrameJpeg", "player.release", "facade.release"}, "capture failed on frame 3"},
      {"saving the picture raises", 1, true,
       {"player.CaptureFrameJpeg", "picture.SaveToStream", "picture.release", "player.release", "facade.release"},
       "save failed on frame 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovieFile movie(frames);
    FakeSettings settings;
    (c.saveThrows ? settings.saveThrowsOnFrame : settings.captureThrowsOnFrame) = c.k;
    Log log;
    EXPECT_EQ(ExpectFailure(movie, settings, log), c.message);
    Log expected = Prologue(movie, 1100, 800, frames);
    // Expected: k whole passes, then the start of frame k and the case's tail. No WriteToFile and
    // no final worker start follow.
    for (int i = 0; i < c.k; ++i) Append(expected, FramePass(i, 1100, 800));
    expected.push_back("player.SetControlProperty(107," + std::to_string(c.k) + ")");
    Append(expected, c.tail);
    EXPECT_EQ(log, expected);
    // One worker per finished frame, none for the failed one, no final one.
    EXPECT_EQ(Count(log, "worker.start"), c.k);
  }
}

TEST(ConversionDriver, FailuresReportedByResultsBecomeErrorsNamingTheFrameOrFile) {
  struct Case {
    const char* name;
    FakeSettings settings;
    std::vector<std::string> lastCalls;  // the log's last entries before the facade's release
    std::string expectedText;
    int workers;
  };
  MovieFile movie(3);
  FakeSettings importFails;
  importFails.importFailsOnFrame = 1;
  FakeSettings placeFails;
  placeFails.placeFailsOnFrame = 2;
  FakeSettings writeFails;
  writeFails.writeFails = true;
  // Import and placement fail by the fake returning 0, not by throwing. Their texts name the
  // frame, then the movie, then page frame + 1. A failed write instead names the PDF, followed by
  // a reason text.
  const Case cases[] = {
      {"import returns 0",
       importFails,
       {"facade.ImportImage(JPEG of frame 1,0)", "picture.release", "player.release"},
       "frame 1 of " + movie.swf + ": the captured picture could not be imported into the PDF",
       1},
      {"placement returns 0",
       placeFails,
       {"facade.PlaceImage(0,0,1100,800)", "picture.release", "player.release"},
       "frame 2 of " + movie.swf + ": the captured picture could not be placed on page 3",
       2},
      {"writing returns 0",
       writeFails,
       {"player.release", "facade.WriteToFile(" + movie.pdf + ")", "facade.release"},
       "cannot write PDF " + movie.pdf + ": Permission denied",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    EXPECT_EQ(ExpectFailure(movie, c.settings, log), c.expectedText);
    // A failed write happens after the player is released, so facade.release is the last of
    // lastCalls. For frame failures facade.release comes after them, so the window of three ends
    // one entry earlier.
    const bool releasedLast = c.workers < 3;  // frame failures release the facade after the player
    ASSERT_GE(log.size(), 4u);
    // For the write case, end = size and the last three entries are checked; otherwise end = size
    // - 1.
    const std::size_t end = log.size() - (releasedLast ? 1 : 0);
    EXPECT_EQ(log[end - 3], c.lastCalls[0]);
    EXPECT_EQ(log[end - 2], c.lastCalls[1]);
    EXPECT_EQ(log[end - 1], c.lastCalls[2]);
    if (releasedLast) {
      EXPECT_EQ(log.back(), "facade.release");
    }
    // A failing frame starts no worker: frame 1's failure leaves 1 start and frame 2's leaves 2.
    // The write case has the 3 starts from its passes and no final one.
    EXPECT_EQ(Count(log, "worker.start"), c.workers);
    EXPECT_EQ(Count(log, "facade.WriteToFile(" + movie.pdf + ")"), c.workers == 3 ? 1 : 0);
  }
}

TEST(ConversionDriver, CaptureWithoutAPictureIsAnErrorNamingTheFrame) {
  MovieFile movie(3);
  FakeSettings settings;
  settings.captureEmptyOnFrame = 1;
  Log log;
  // The fake throws nothing here. The driver turns the missing picture into an error, and since no
  // picture exists, no picture.release is logged.
  EXPECT_EQ(ExpectFailure(movie, settings, log), "frame 1 of " + movie.swf + ": the player gave no picture");
  Log expected = Prologue(movie, 1100, 800, 3);
  Append(expected, FramePass(0, 1100, 800));
  Append(expected, {"player.SetControlProperty(107,1)", "player.CaptureFrameJpeg", "player.release", "facade.release"});
  EXPECT_EQ(log, expected);
}

TEST(ConversionDriver, PlayerCreationErrorReleasesTheFacade) {
  MovieFile movie(2);
  FakeSettings settings;
  settings.playerCreationThrows = true;
  Log log;
  EXPECT_EQ(ExpectFailure(movie, settings, log), "the player cannot be created");
  // The info entry comes before the player is created, so the facade already exists and is
  // released after the failed creation.
  EXPECT_EQ(log, (Log{"facade.create", "facade.SetInfoEntry(Title,movie.swf)", "player.create failed",
                      "facade.release"}));
}

TEST(ConversionDriver, UnreadableHeaderStopsBeforeAnythingIsCreated) {
  testsupport::TempDir dir;
  struct Case {
    const char* file;
    testsupport::Bytes content;  // empty: no file
    const char* reason;
  };
  // A zlib-compressed movie of version 5, which the header reader must refuse.
  SwfWriter old;
  old.compression = testsupport::Compression::kZlib;
  old.version = 5;
  old.ShowFrame();
  SwfWriter packed;
  packed.compression = testsupport::Compression::kZlib;
  testsupport::Bytes damaged = packed.Build();
  // One byte of an otherwise valid zlib movie is overwritten; the reader must report this as a
  // damaged compressed body.
  damaged[8] = 0;
  // 22 bytes is too short, and 40 bytes of 'x' is long enough but not a SWF movie. Empty content
  // means the file is never written, giving "file not found".
  const Case cases[] = {
      {"absent.swf", {}, "file not found"},
      {"short.swf", testsupport::Bytes(22, 'F'), "file too short"},
      {"text.swf", testsupport::Bytes(40, 'x'), "not a SWF movie"},
      {"old.swf", old.Build(), "compressed movie of version below 6"},
      {"damaged.swf", damaged, "damaged compressed body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    if (!c.content.empty()) testsupport::WriteFile(path, c.content);
    Log log;
    FakeSettings settings;
    try {
      app::RunConversion(path, dir.File("out.pdf"), apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
      ADD_FAILURE() << "no error raised";
    } catch (const swf::SwfHeaderError& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // The header is read before any collaborator is made, so no case logs a call.
    EXPECT_TRUE(log.empty());
  }
}

TEST(ConversionDriver, FileNamesThatAreNotUtf8AreRefusedBeforeAnythingIsCreated) {
  MovieFile movie(1);
  for (const auto& [swf, pdf] : {std::pair<std::string, std::string>{movie.swf, movie.pdf + "\xff"},
                                 std::pair<std::string, std::string>{movie.swf + "\xc3", movie.pdf}}) {
    Log log;
    FakeSettings settings;
    EXPECT_THROW(app::RunConversion(swf, pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread()),
                 app::ConversionError);
    EXPECT_TRUE(log.empty());
  }
}

// Logs into the same Log as the fakes, so its calls appear between theirs. CancelRequested answers
// true only on the call whose zero-based index equals cancelBeforeFrame: 0 cancels before the
// first frame, and -1 never cancels.
class RecordingObserver : public app::ConversionObserver {
 public:
  RecordingObserver(Log& log, int cancelBeforeFrame) : log_(log), cancelBeforeFrame_(cancelBeforeFrame) {}
  void FrameDone(int done, int total) override {
    log_.push_back("observer.FrameDone(" + std::to_string(done) + "," + std::to_string(total) + ")");
  }
  bool CancelRequested() override {
    log_.push_back("observer.CancelRequested");
    // asked_ is compared before it is incremented, so the first call compares 0.
    return asked_++ == cancelBeforeFrame_;
  }

 private:
  Log& log_;
  int cancelBeforeFrame_;
  int asked_ = 0;
};

TEST(ConversionDriver, ObserverHearsOfEveryFrameBetweenFrames) {
  MovieFile movie(3);
  Log log;
  FakeSettings settings;
  RecordingObserver observer(log, -1);
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer, OneThread());
  // Per frame: a cancel question before the pass and FrameDone(done,total) after it, for example
  // FrameDone(1,3) after frame 0. No question follows the last frame.
  Log expected = Prologue(movie, 1100, 800, 3);
  for (int i = 0; i < 3; ++i) {
    expected.push_back("observer.CancelRequested");
    Append(expected, FramePass(i, 1100, 800));
    expected.push_back("observer.FrameDone(" + std::to_string(i + 1) + ",3)");
  }
  Append(expected, Epilogue(movie));
  EXPECT_EQ(log, expected);
}

TEST(ConversionDriver, CancellingRaisesItsOwnErrorAndWritesNothing) {
  // 0 cancels before any frame, 1 after one frame, and 3 before the last of four frames.
  for (int cancelAt : {0, 1, 3}) {
    SCOPED_TRACE(cancelAt);
    MovieFile movie(4);
    Log log;
    FakeSettings settings;
    RecordingObserver observer(log, cancelAt);
    EXPECT_THROW(
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer, OneThread()),
        app::ConversionCancelled);
    Log expected = Prologue(movie, 1100, 800, 4);
    for (int i = 0; i < cancelAt; ++i) {
      expected.push_back("observer.CancelRequested");
      Append(expected, FramePass(i, 1100, 800));
      expected.push_back("observer.FrameDone(" + std::to_string(i + 1) + ",4)");
    }
    // A cancelled run releases only the player and the facade: no WriteToFile and no final worker
    // start.
    Append(expected, {"observer.CancelRequested", "player.release", "facade.release"});
    EXPECT_EQ(log, expected);
  }
}

// --- encoding on worker threads --------------------------------------------

Log FacadeCalls(const Log& log) {
  // Keeps the entries starting with "facade.". This lets runs with different thread counts be
  // compared even though their player, picture and worker entries may fall in other places.
  Log calls;
  for (const std::string& entry : log)
    if (entry.rfind("facade.", 0) == 0) calls.push_back(entry);
  return calls;
}

TEST(ConversionDriverThreads, TheFacadeHearsTheSameCallsWhateverTheThreads) {
  MovieFile movie(9);
  FakeSettings settings;
  settings.silentPictures = true;  // saved on the workers
  Log oneThread;
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(oneThread, settings), nullptr, OneThread());
  // Guards that the one-thread reference run reached the last of the nine frames before other runs
  // are compared with it.
  ASSERT_EQ(Count(oneThread, "facade.ImportImage(JPEG of frame 8,0)"), 1);
  // 0 is tried alongside 2 and 3; whatever the driver makes of it, the facade calls must match the
  // one-thread run.
  for (int threads : {2, 3, 0}) {
    SCOPED_TRACE(threads);
    Log log;
    app::ConversionOptions options;
    options.threads = threads;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    EXPECT_EQ(FacadeCalls(log), FacadeCalls(oneThread));
    EXPECT_EQ(Count(log, "player.CaptureFrameJpeg"), 9);
  }
}

// The image each page shows, by the page that imported it.
std::vector<std::string> ImagesShown(const Log& log) {
  std::vector<std::string> images;
  for (const std::string& entry : log)
    if (entry.rfind("facade.SetCurrentImage(", 0) == 0) images.push_back(entry.substr(23, entry.size() - 24));
  return images;
}

// Pictures that repeat one of the last four distinct pictures show its
// image, decided in frame order whatever the threads; a repeated picture
// is never encoded (frame 2's save would fail), and a frame the player
// says did not change is not even captured.
TEST(ConversionDriverThreads, RepeatedPicturesShowTheEarlierImageWhateverTheThreads) {
  MovieFile movie(12);
  FakeSettings settings;
  settings.silentPictures = true;
  // Frame 8 shows frame 0's picture again after four others pushed it out;
  // frame 11's picture cannot tell its digest.
  settings.looks = {{0, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 1}, {9, 2}, {10, 6}};
  settings.unchangedFrames = {4};
  settings.saveThrowsOnFrame = 2;
  // Traced: frame 2 repeats look 1 and shows image 1, and unchanged frame 4 keeps image 4 without
  // a capture. Frame 8's look 1 is no longer among the last four distinct looks (3,4,5,6), so it
  // is imported as 9, and frame 9 becomes 10. Frame 10's look 6 matches frame 7 and shows 8. Frame
  // 11 has no look and becomes 12.
  const std::vector<std::string> expected = {"1", "2", "1", "4", "4", "6", "7", "8", "9", "10", "8", "12"};
  for (int threads : {1, 2, 3, 0}) {
    SCOPED_TRACE(threads);
    Log log;
    app::ConversionOptions options;
    options.threads = threads;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    EXPECT_EQ(ImagesShown(log), expected);
    // Twelve frames minus the unchanged frame 4 gives 11 captures.
    EXPECT_EQ(Count(log, "player.CaptureFrameJpeg"), 11);
    EXPECT_EQ(Count(log, "facade.ImportImage(JPEG of frame 8,0)"), 1);
    // Frame 8 is imported even though its look appeared before, and frame 10 is not imported at
    // all.
    EXPECT_EQ(Count(log, "facade.ImportImage(JPEG of frame 10,0)"), 0);
  }
  // Without deduplication every frame is captured and imported.
  settings.saveThrowsOnFrame.reset();
  Log log;
  app::ConversionOptions options;
  options.threads = 2;
  options.deduplicate = false;
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
  EXPECT_EQ(ImagesShown(log), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
}

TEST(ConversionDriverThreads, CancellingStopsBetweenPagesAndWritesNothing) {
  // Cancels before the first, a middle and the last of the 12 frames, with two threads.
  for (int cancelAt : {0, 3, 11}) {
    SCOPED_TRACE(cancelAt);
    MovieFile movie(12);
    FakeSettings settings;
    settings.silentPictures = true;
    Log log;
    RecordingObserver observer(log, cancelAt);
    app::ConversionOptions options;
    options.threads = 2;
    EXPECT_THROW(app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer,
                                    options),
                 app::ConversionCancelled);
    // cancelAt + 1 questions are asked, the last one answered yes, and exactly cancelAt frames are
    // captured. So no frame is captured after the cancelling question, even with workers.
    EXPECT_EQ(Count(log, "observer.CancelRequested"), cancelAt + 1);
    EXPECT_EQ(Count(log, "player.CaptureFrameJpeg"), cancelAt);
    EXPECT_EQ(Count(log, "facade.WriteToFile(" + movie.pdf + ")"), 0);
    ASSERT_GE(log.size(), 2u);
    // Whatever the workers did, the log ends with the player's release followed by the facade's.
    EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"player.release", "facade.release"}));
  }
}

// --- options -------------------------------------------------------------

std::string Numbers(std::initializer_list<double> values) {
  // Joins the values with commas, each formatted by apptest::Number, so fractional values such as
  // 549.5 match the text the fakes log.
  std::string text;
  for (double value : values) {
    if (!text.empty()) text += ',';
    text += apptest::Number(value);
  }
  return text;
}

TEST(ConversionDriverOptions, PageSizesSizeThePagesAndPlaceTheFrame) {
  struct Case {
    const char* name;
    app::PageSize size;
    testsupport::Rect stage;
    std::string pageSize;   // SetPageSize's arguments
    std::string placement;  // PlaceImage's arguments
  };
  // kStage halves 1100 x 800 to 550 x 400, and 1099 to 549.5. A4 landscape: min(842/1100, 595/800)
  // = 0.74375, giving 818.125 wide and (842 - 818.125) / 2 = 11.9375 in. Letter: min(612/400,
  // 792/1000) = 0.792, giving 316.8 wide and 147.6 in. Square 200 x 200 on upright A4: 595/200 =
  // 2.975 fills the width, leaving (842 - 595) / 2 = 123.5 above.
  const Case cases[] = {
      {"double", app::PageSize::kDouble, {0, 11000, 0, 8000}, "1100,800", "0,0,1100,800"},
      {"stage", app::PageSize::kStage, {0, 11000, 0, 8000}, "550,400", "0,0,550,400"},
      {"stage of an odd player width", app::PageSize::kStage, {0, 10990, 0, 8000}, Numbers({549.5, 400}),
       Numbers({0, 0, 549.5, 400})},
      // 1100 x 800 on landscape A4 (842 x 595): the height limits, 0.74375.
      {"A4 landscape", app::PageSize::kA4, {0, 11000, 0, 8000}, "842,595",
       Numbers({11.9375, 0, 818.125, 595})},
      // 400 x 1000 on portrait letter (612 x 792): 0.792, centred across.
      {"letter portrait", app::PageSize::kLetter, {0, 4000, 0, 10000}, "612,792",
       Numbers({147.6, 0, 316.8, 792})},
      // A square frame keeps the paper upright and fills its width.
      {"A4 square", app::PageSize::kA4, {0, 2000, 0, 2000}, "595,842", Numbers({0, 123.5, 595, 595})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovieFile movie(2, c.stage);
    Log log;
    FakeSettings settings;
    app::ConversionOptions options = OneThread();
    options.pageSize = c.size;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    EXPECT_EQ(Count(log, "facade.SetPageSize(" + c.pageSize + ")"), 1);
    // Both frames are placed with the same rectangle, so it appears twice.
    EXPECT_EQ(Count(log, "facade.PlaceImage(" + c.placement + ")"), 2);
    EXPECT_EQ(Count(log, "facade.AddPages(1)"), 1);
  }
}

// The player gives a frame's text in its picture's pixels; the facade gets
// it where the picture lies on the page, right after the picture, unless
// the text layer is switched off.
TEST(ConversionDriverOptions, FrameTextFollowsThePictureOntoThePage) {
  FakeSettings settings;
  // The run's first six numbers are what the fake logs back as its transform, [1,0,0,-1,100,200]
  // on a double-size page.
  pdf::TTextRun run{1, 0, 0, -1, 100, 200, {{U"H", 0, 6, 10}, {U"i", 6, 3, 10}}};
  settings.frameText = {run};
  // 1100 x 800 pixels on landscape A4: 0.74375 points a pixel, 11.9375 in.
  const std::string onA4 = "facade.PlaceInvisibleText([" + Numbers({0.74375, 0, 0, -0.74375, 86.3125, 148.75}) +
                           ":Hi])";
  const std::string onDouble = "facade.PlaceInvisibleText([1,0,0,-1,100,200:Hi])";
  struct Case {
    const char* name;
    app::PageSize size;
    bool textLayer;
    std::string placed;  // the call that puts the text on the page; "" for none
  };
  const Case cases[] = {
      {"double", app::PageSize::kDouble, true, onDouble},
      {"A4", app::PageSize::kA4, true, onA4},
      {"switched off", app::PageSize::kDouble, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovieFile movie(2);
    Log log;
    // One thread: pictures saved on workers would write the log meanwhile.
    app::ConversionOptions options = OneThread();
    options.pageSize = c.size;
    options.textLayer = c.textLayer;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    const auto texts = std::count_if(log.begin(), log.end(), [](const std::string& entry) {
      return entry.rfind("facade.PlaceInvisibleText", 0) == 0;
    });
    if (c.placed.empty()) {
      EXPECT_EQ(texts, 0);
      continue;
    }
    EXPECT_EQ(Count(log, c.placed), 2) << "once per page";
    EXPECT_EQ(texts, 2);
    // Every occurrence must directly follow a PlaceImage. The iterator moves past each found
    // entry, so the loop visits them all and then stops.
    for (auto at = log.begin(); (at = std::find(at, log.end(), c.placed)) != log.end(); ++at) {
      ASSERT_NE(at, log.begin());
      EXPECT_EQ((at - 1)->rfind("facade.PlaceImage(", 0), 0u) << "the text goes on after the picture";
    }
  }
}

TEST(ConversionDriverOptions, TextThatCannotBePlacedIsAnErrorNamingTheFrameAndPage) {
  FakeSettings settings;
  settings.frameText = {pdf::TTextRun{1, 0, 0, -1, 0, 10, {{U"x", 0, 5, 10}}}};
  // The failure on frame 1 must name page 2, and no WriteToFile may follow it.
  settings.textFailsOnFrame = 1;
  MovieFile movie(3);
  Log log;
  try {
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, OneThread());
    FAIL() << "no error";
  } catch (const app::ConversionError& error) {
    EXPECT_EQ(std::string(error.what()), "frame 1 of " + movie.swf + ": the frame's text could not be put on page 2");
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "facade.WriteToFile(" + movie.pdf + ")"), 0);
}

TEST(ConversionDriverOptions, FrameSelectionPutsTheChosenFramesOnConsecutivePages) {
  struct Case {
    const char* list;
    std::vector<int> frames;  // from 0, in page order
  };
  // The lists are 1-based; the expected frames are 0-based, sorted into movie order and cut to the
  // 6 frames. "4-9" on 6 frames keeps frames 4 to 6, which are indices 3 to 5.
  const Case cases[] = {
      {"2-3", {1, 2}},
      {"5,1", {0, 4}},                // pages follow the movie's order
      {"3-,2", {1, 2, 3, 4, 5}},      // open range to the last frame
      {"4-9", {3, 4, 5}},             // clipped at the movie's end
      {"1,1-2,2", {0, 1}},            // each frame once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    MovieFile movie(6);
    Log log;
    FakeSettings settings;
    app::ConversionOptions options = OneThread();
    options.frames = app::ParseFrameList(c.list);
    RecordingObserver observer(log, -1);
    const app::ConversionResult result =
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer, options);
    // The page count is the number of distinct selected frames; Prologue passes it on, so AddPages
    // gets pages - 1.
    const int pages = static_cast<int>(c.frames.size());
    EXPECT_EQ(result.pages, pages);
    Log expected = Prologue(movie, 1100, 800, pages);
    for (int page = 1; page <= pages; ++page) {
      expected.push_back("observer.CancelRequested");
      // Pages stay consecutive when frames are skipped: "5,1" puts frame 0 on page 1 and frame 4
      // on page 2.
      Append(expected, FramePassTo(c.frames[page - 1], page, "0,0,1100,800"));
      expected.push_back("observer.FrameDone(" + std::to_string(page) + "," + std::to_string(pages) + ")");
    }
    Append(expected, Epilogue(movie));
    EXPECT_EQ(log, expected);
  }
}

TEST(ConversionDriverOptions, QualityAndDocumentInfoReachTheCollaborators) {
  MovieFile movie(1);
  Log log;
  FakeSettings settings;
  app::ConversionOptions options = OneThread();
  options.jpegQuality = 55;
  // The third entry is empty and the log shows no call for it. The accented author reaches the
  // facade as the same UTF-8 bytes.
  options.info = {"Annual report", "R\xc3\xa9gine", "", "flash, archive"};
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(Log(log.begin(), log.begin() + 9),
            (Log{"facade.create", "facade.SetInfoEntry(Title,Annual report)",
                 "facade.SetInfoEntry(Author,R\xc3\xa9gine)", "facade.SetInfoEntry(Keywords,flash, archive)",
                 "player.create", "player.Movie=" + movie.swf, "player.Width=1100", "player.Height=800",
                 "player.SetControlProperty(120,1)"}));
  // Quality is set on the player right after SetControlProperty(120,1), and only once.
  EXPECT_EQ(log[9], "player.JpegQuality=55");
  EXPECT_EQ(Count(log, "player.JpegQuality=55"), 1);
}

TEST(ConversionDriverOptions, UnusableOptionsStopBeforeAnythingIsCreated) {
  struct Case {
    const char* name;
    app::ConversionOptions options = OneThread();
    std::string message;  // after the movie's name
  };
  MovieFile movie(3);
  // These are default options apart from the one field each changes; they replace the Case
  // member's OneThread() default.
  app::ConversionOptions quality0, quality101, beyond;
  quality0.jpegQuality = 0;
  quality101.jpegQuality = 101;
  beyond.frames = app::ParseFrameList("4-");
  // The quality messages are compared whole and carry no movie name, while the frame-selection
  // message starts with the path. "4-" on 3 frames selects nothing.
  const Case cases[] = {
      {"quality 0", quality0, "JPEG quality 0 is outside 1..100"},
      {"quality 101", quality101, "JPEG quality 101 is outside 1..100"},
      {"frames beyond the movie", beyond, movie.swf + ": frames 4- select no frame of a movie of 3 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    FakeSettings settings;
    try {
      app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, c.options);
      ADD_FAILURE() << "no error raised";
    } catch (const std::exception& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // Options are checked before anything is created, so no case logs a call.
    EXPECT_TRUE(log.empty());
  }
}

}  // namespace
