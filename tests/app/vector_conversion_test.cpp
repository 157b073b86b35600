// The vector conversion over recording fakes: what the player is asked to
// draw, and the PDF Cairo writes from it (read back by its own bytes; the
// outside readers check these files in convert_slowtest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/conversion_driver.h"
#include "app/conversion_options.h"
#include "tests/app/recording_fakes.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

using apptest::FakeSettings;
using apptest::Log;

namespace {

// Builds a small movie in its own temporary folder and names the PDF beside it without creating
// it. The stage of 11000 by 8000 shows up in the player log as Width=1100 and Height=800, and as a
// 550 by 400 page under kStage.
struct MovieFile {
  testsupport::TempDir dir;
  std::string swf;
  std::string pdf;

  explicit MovieFile(int frameCount) {
    testsupport::SwfWriter writer;
    writer.stage = {0, 11000, 0, 8000};
    writer.frameCount = frameCount;
    // The header claims frameCount frames, but at most three frame tags are written. The
    // five-frame cases still expect five pages, so the pages follow the header's count and not the
    // tags.
    for (int i = 0; i < std::min(frameCount, 3); ++i) writer.ShowFrame();
    writer.End();
    swf = dir.File("movie.swf");
    pdf = dir.File("movie.pdf");
    testsupport::WriteFile(swf, writer.Build());
  }

  // Everything in the movie's directory but the movie: the PDF, and
  // nothing left behind beside it.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    // Only the folder's top level is listed, so a leftover file inside a subfolder would not show
    // up here.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(swf).parent_path()))
      if (entry.path().filename() != "movie.swf") names.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified, so the names are sorted to compare them with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Default options with only the vector pages switched on; each test changes further fields on the
// copy it gets.
app::ConversionOptions Vector() {
  app::ConversionOptions options;
  options.vector = true;
  return options;
}

int Matches(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  // Counts the non-overlapping matches in the raw file bytes, so only entries written out as plain
  // text are counted.
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

long Count(const Log& log, const std::string& entry) { return std::count(log.begin(), log.end(), entry); }

// The \b keeps the page tree out of the count: in "/Type /Pages" the "s" after "Page" is a word
// character, so that entry does not match.
int Pages(const std::string& pdf) { return Matches(testsupport::ReadFileBytes(pdf), R"(/Type\s*/Page\b)"); }
int Forms(const std::string& pdf) { return Matches(testsupport::ReadFileBytes(pdf), R"(/Subtype\s*/Form\b)"); }

// Writes into the same log as the recording fakes, so the order of progress calls among the player
// calls is checked as well. A cancel is requested once the last reported count equals
// cancelBefore_. With 0, cancelling comes before any frame is done. With -1 it never comes,
// because done_ starts at 0 and only takes counts that are reported.
class RecordingObserver : public app::ConversionObserver {
 public:
  RecordingObserver(Log& log, int cancelBefore) : log_(log), cancelBefore_(cancelBefore) {}
  void FrameDone(int done, int total) override {
    log_.push_back("observer.FrameDone(" + std::to_string(done) + "," + std::to_string(total) + ")");
    done_ = done;
  }
  bool CancelRequested() override { return done_ == cancelBefore_; }

 private:
  Log& log_;
  int cancelBefore_;
  int done_ = 0;
};

TEST(VectorConversion, DrawsEachChangedFrameOnceAndShowsItOnEveryPageThatRepeatsIt) {
  struct Case {
    const char* name;
    std::set<int> unchanged;
    bool deduplicate;
    std::vector<int> drawnFrames;
  };
  const Case cases[] = {
      {"every frame new", {}, true, {0, 1, 2, 3, 4}},
      {"frames 1, 2 and 4 repeat the one before", {1, 2, 4}, true, {0, 3}},
      {"repeats drawn again when told", {1, 2, 4}, false, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieFile movie(5);
    Log log;
    FakeSettings settings;
    // The fake reports these frames as unchanged from the frame before them.
    settings.unchangedFrames = c.unchanged;
    settings.trimWorthwhile = false;
    app::ConversionOptions options = Vector();
    options.deduplicate = c.deduplicate;
    RecordingObserver observer(log, -1);
    const app::ConversionResult result =
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer, options);
    EXPECT_EQ(result.pages, 5);
    // The player is set up once, with one control property set, before the per-frame calls.
    Log expected = {"player.create", "player.Movie=" + movie.swf, "player.Width=1100", "player.Height=800",
                    "player.SetControlProperty(120,1)"};
    for (int frame = 0; frame < 5; ++frame) {
      // Each frame, drawn or not, gets property 107 set to its index and a progress report
      // afterwards. In the second case, frames 1, 2 and 4 repeat, so the only drawings follow
      // frames 0 and 3.
      expected.push_back("player.SetControlProperty(107," + std::to_string(frame) + ")");
      if (std::count(c.drawnFrames.begin(), c.drawnFrames.end(), frame) > 0)
        expected.push_back("player.DrawFrameVectors(2)");
      expected.push_back("observer.FrameDone(" + std::to_string(frame + 1) + ",5)");
    }
    // The player is released before the worker entry, so everything the player is asked to do
    // happens before that point.
    expected.insert(expected.end(), {"player.release", "worker.start"});
    EXPECT_EQ(log, expected);
    // Deduplication changes the drawings, never the page count.
    EXPECT_EQ(Pages(movie.pdf), 5);
    // One form per drawing, however many pages show it.
    EXPECT_EQ(Forms(movie.pdf), static_cast<int>(c.drawnFrames.size()));
    EXPECT_EQ(movie.Written(), std::vector<std::string>{"movie.pdf"});
  }
}

TEST(VectorConversion, PagesAreSizedAndTheFramePlacedAsTheDefaultConversionPlacesIt) {
  struct Case {
    app::PageSize size;
    double resolution;
    std::string mediaBox;  // the page's size
  };
  const Case cases[] = {
      {app::PageSize::kDouble, 2, "1100 800"},  {app::PageSize::kStage, 2, "550 400"},
      {app::PageSize::kDouble, 0.5, "1100 800"}, {app::PageSize::kA4, 2, "842 595"},
      {app::PageSize::kLetter, 4, "792 612"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(app::PageSizeName(c.size));
    MovieFile movie(2);
    Log log;
    FakeSettings settings;
    app::ConversionOptions options = Vector();
    options.pageSize = c.size;
    options.islandResolution = c.resolution;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    // Island pixels per player pixel, from the points a player pixel covers.
    const double islandScale = c.resolution * app::LayoutFor(c.size, 1100, 800).width / 1100;
    EXPECT_EQ(Count(log, "player.DrawFrameVectors(" + apptest::Number(islandScale) + ")"), 2);
    const std::string bytes = testsupport::ReadFileBytes(movie.pdf);
    // Exactly two media boxes, one for each of the two frames' pages, each starting at the origin.
    EXPECT_EQ(Matches(bytes, R"(/MediaBox\s*\[\s*0\s+0\s+)" + c.mediaBox + R"(\s*\])"), 2) << c.mediaBox;
  }
}

TEST(VectorConversion, TheTitleIsTheGivenOneElseTheMoviesMetadataTitleElseItsFileName) {
  struct Case {
    const char* given;
    const char* movieTitle;
    const char* title;
  };
  const Case cases[] = {
      {"", "", "movie.swf"},
      {"", "Slides of the year", "Slides of the year"},
      {"Annual report", "Slides of the year", "Annual report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    MovieFile movie(1);
    Log log;
    FakeSettings settings;
    settings.movieTitle = c.movieTitle;
    app::ConversionOptions options = Vector();
    options.info.title = c.given;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    // Vector pages take the given title, else the movie's metadata title, else the file name.
    EXPECT_EQ(Matches(testsupport::ReadFileBytes(movie.pdf), R"(/Title \()" + std::string(c.title) + R"(\))"), 1);
    // The default conversion keeps naming the document by its file.
    log.clear();
    options.vector = false;
    app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
    // Checks whether the C string is non-empty.
    const std::string expected = *c.given != 0 ? c.given : "movie.swf";
    EXPECT_EQ(Count(log, "facade.SetInfoEntry(Title," + expected + ")"), 1);
  }
}

// The one integer `pattern` captures in `text` at its first match, or -1.
long long Captured(const std::string& text, const std::string& pattern) {
  std::smatch match;
  // Returns -1 when there is no match. Each pattern used captures digits only, so stoll gets a
  // number.
  return std::regex_search(text, match, std::regex(pattern)) ? std::stoll(match[1]) : -1;
}

// The text from "n 0 obj" to its "endobj" in the bytes, where its
// cross-reference entry `offset` says it starts; empty when it does not.
std::string ObjectAt(const std::string& bytes, long long number, long long offset) {
  const std::string frame = std::to_string(number) + " 0 obj";
  // The cross-reference offset must land exactly on "n 0 obj". An offset that points into the
  // wrong object gives the empty string, which the caller fails on.
  if (offset < 0 || bytes.compare(static_cast<std::size_t>(offset), frame.size(), frame) != 0) return {};
  const std::size_t end = bytes.find("endobj", static_cast<std::size_t>(offset));
  return end == std::string::npos ? std::string() : bytes.substr(static_cast<std::size_t>(offset), end - offset);
}

// The document information a reader finds: Cairo's file ends in its own
// trailer, and the update after it adds the information dictionary, its
// cross-reference section and a trailer leading back to Cairo's table.
std::string UpdatedInfo(const std::string& bytes) {
  // The first %%EOF ends Cairo's own file, and the 5 skips that marker. Everything after it is the
  // appended update.
  const std::size_t update = bytes.find("%%EOF") + 5;
  const std::string cairo = bytes.substr(0, update), added = bytes.substr(update);
  EXPECT_EQ(Matches(added, "%%EOF"), 1) << "one update";
  const long long cairoXref = Captured(cairo, R"(startxref\s+(\d+)\s+%%EOF)");
  // Cairo's startxref must point at a classic "xref" table.
  EXPECT_EQ(bytes.compare(static_cast<std::size_t>(cairoXref), 4, "xref"), 0);
  EXPECT_EQ(Captured(added, R"(/Prev (\d+))"), cairoXref);
  EXPECT_EQ(Captured(added, R"(/Root (\d+) 0 R)"), Captured(cairo, R"(/Root (\d+) 0 R)"));
  const long long info = Captured(added, R"(/Info (\d+) 0 R)");
  // The information dictionary takes the first unused number: with Cairo's /Size 12, objects 0 to
  // 11 exist, the information dictionary is 12 and the new /Size is 13.
  EXPECT_EQ(info, Captured(cairo, R"(/Size (\d+))")) << "the next free number";
  EXPECT_EQ(Captured(added, R"(/Size (\d+))"), info + 1);
  const long long xref = Captured(added, R"(startxref\s+(\d+)\s+%%EOF)");
  EXPECT_EQ(bytes.compare(static_cast<std::size_t>(xref), 4, "xref"), 0);
  const std::string section = "xref\n" + std::to_string(info) + " 1\n";
  // The update's table holds one subsection of one entry, for the information dictionary alone.
  EXPECT_EQ(bytes.compare(static_cast<std::size_t>(xref), section.size(), section), 0);
  // The first in-use entry after the update's xref keyword is the only one in that subsection.
  const long long offset = Captured(bytes.substr(static_cast<std::size_t>(xref)), R"(\n(\d{10}) 00000 n \n)");
  const std::string object = ObjectAt(bytes, info, offset);
  EXPECT_FALSE(object.empty()) << "the entry leads to the object";
  return object;
}

TEST(VectorConversion, DocumentInfoNamesTheMovieOrTheGivenTitleAndTheProgramWithItsDates) {
  MovieFile movie(1);
  Log log;
  FakeSettings settings;
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, Vector());
  std::string info = UpdatedInfo(testsupport::ReadFileBytes(movie.pdf));
  EXPECT_NE(info.find("/Title (movie.swf)"), std::string::npos) << info;
  // Only the start of each value is checked, so the version text after the program name is free.
  EXPECT_NE(info.find("/Creator (swf2pdf "), std::string::npos);
  EXPECT_NE(info.find("/Producer (cairo "), std::string::npos);
  EXPECT_EQ(info.find("/Author"), std::string::npos);
  // PDF dates in local time with the zone, the document made before it
  // was finished.
  const std::string date = R"(\((D:\d{14})(Z|[+-]\d\d'\d\d')\))";
  std::smatch created, modified;
  ASSERT_TRUE(std::regex_search(info, created, std::regex("/CreationDate " + date))) << info;
  ASSERT_TRUE(std::regex_search(info, modified, std::regex("/ModDate " + date))) << info;
  // Fixed-width digit strings compare in time order as text. The zone is captured separately and
  // not compared.
  EXPECT_LE(created[1].str(), modified[1].str());

  app::ConversionOptions options = Vector();
  // The fields are title, author, an empty subject and keywords. The title's two-byte UTF-8
  // characters must come out as single bytes in the PDF string.
  options.info = {"Annual report (\xC3\xA9t\xC3\xA9)", "Ann Author", "", "flash, archive"};
  app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options);
  info = UpdatedInfo(testsupport::ReadFileBytes(movie.pdf));
  // PDFDocEncoding, brackets escaped.
  for (const char* entry :
       {"/Title (Annual report \\(\xE9t\xE9\\))", "/Author (Ann Author)", "/Keywords (flash, archive)"})
    EXPECT_NE(info.find(entry), std::string::npos) << entry << " in " << info;
  // An empty field writes no entry.
  EXPECT_EQ(info.find("/Subject"), std::string::npos);
}

TEST(VectorConversion, AMovieOfNoFramesGivesOneBlankPageAndWarns) {
  MovieFile movie(0);
  Log log;
  FakeSettings settings;
  const app::ConversionResult result =
      app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, Vector());
  EXPECT_EQ(result.pages, 1);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"the header claims no frames; the PDF has one blank page"});
  // With no frames, nothing is drawn; the one page stays blank.
  EXPECT_EQ(Count(log, "player.DrawFrameVectors(2)"), 0);
  EXPECT_EQ(Pages(movie.pdf), 1);
}

TEST(VectorConversion, CancellingOrAFailedDrawingLeavesNoFileAndReleasesThePlayer) {
  for (int stopAt : {0, 1, 2}) {
    SCOPED_TRACE(stopAt);
    for (bool cancel : {true, false}) {
      MovieFile movie(3);
      const std::string earlier = "the PDF of an earlier run";
      // A file from an earlier run must come through a stopped conversion byte for byte.
      testsupport::WriteFile(movie.pdf, testsupport::Bytes(earlier.begin(), earlier.end()));
      Log log;
      FakeSettings settings;
      if (!cancel) settings.drawThrowsOnFrame = stopAt;
      // stopAt 1 with cancelling: after FrameDone(1,3), done_ is 1, the cancel is requested, and
      // FrameDone(2,3) never appears. Without cancelling, the fake throws while drawing frame 1
      // instead.
      RecordingObserver observer(log, cancel ? stopAt : -1);
      try {
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), &observer, Vector());
        ADD_FAILURE() << "the conversion went on";
      } catch (const app::ConversionCancelled&) {
        EXPECT_TRUE(cancel);
      } catch (const std::runtime_error& error) {
        EXPECT_FALSE(cancel);
        // The fake's error message reaches the caller unchanged.
        EXPECT_EQ(error.what(), "drawing failed on frame " + std::to_string(stopAt));
      }
      // The player is released last, whether the stop came from a cancel or from a throw.
      EXPECT_EQ(log.back(), "player.release");
      EXPECT_EQ(Count(log, "observer.FrameDone(" + std::to_string(stopAt + 1) + ",3)"), 0);
      EXPECT_EQ(movie.Written(), std::vector<std::string>{"movie.pdf"});
      EXPECT_EQ(testsupport::ReadFileBytes(movie.pdf), earlier);
    }
  }
}

TEST(VectorConversion, APdfThatCannotBeWrittenIsAnErrorNamingItBeforeThePlayerStarts) {
  MovieFile movie(2);
  const std::string pdf = movie.dir.File("no such folder/movie.pdf");
  Log log;
  FakeSettings settings;
  try {
    app::RunConversion(movie.swf, pdf, apptest::RecordingCollaborators(log, settings), nullptr, Vector());
    ADD_FAILURE() << "no error raised";
  } catch (const app::ConversionError& error) {
    // The message names the path and the system's reason for the failure.
    EXPECT_EQ(std::string(error.what()), "cannot write PDF " + pdf + ": No such file or directory");
  }
  // The output is checked before the player is created, so nothing at all is logged.
  EXPECT_TRUE(log.empty());
}

TEST(VectorConversion, IslandResolutionsOutsideTheRangeStopBeforeAnythingIsCreated) {
  MovieFile movie(1);
  // NaN is in the list as well, so the check must reject it even though every ordering comparison
  // with NaN is false.
  for (double resolution : {0.0, 0.2, 16.5, -1.0, std::nan("")}) {
    SCOPED_TRACE(resolution);
    Log log;
    FakeSettings settings;
    app::ConversionOptions options = Vector();
    options.islandResolution = resolution;
    EXPECT_THROW(
        app::RunConversion(movie.swf, movie.pdf, apptest::RecordingCollaborators(log, settings), nullptr, options),
        app::OptionError);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(movie.Written().empty());
  }
  // Both ends of the range, 0.25 and 16, are accepted and returned unchanged.
  EXPECT_EQ(app::CheckedIslandResolution(0.25), 0.25);
  EXPECT_EQ(app::CheckedIslandResolution(16), 16);
}

}  // namespace
