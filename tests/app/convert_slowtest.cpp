// Whole conversions with the real player and PDF library, checked by outside
// PDF tools: qpdf for the structure, poppler and mupdf for the pictures.
#include "app/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "examples/document_movie.h"
#include "tests/app/three_frame_movie.h"
#include "tests/support/action_assembler.h"
#include "tests/support/ffmpeg_video.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace {

using testsupport::RunProcess;

bool HaveTools() {
  return testsupport::HaveProgram("qpdf") && testsupport::HaveProgram("pdfinfo") &&
         testsupport::HaveProgram("pdftoppm") && testsupport::HaveProgram("mutool");
}

// A binary PPM (P6) picture as the renderers write it.
struct Ppm {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

bool ReadPpm(const std::string& path, Ppm& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> out.width >> out.height >> maxValue;
  if (!in || magic != "P6" || maxValue != 255) return false;
  in.get();
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  return static_cast<bool>(in);
}

bool Near(const std::uint8_t* pixel, int r, int g, int b) {
  const int tolerance = 24;
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance;
}

// Page `page` (from 1) rendered at 72 dpi by poppler and by mupdf.
std::vector<Ppm> RenderPage(const std::string& pdf, int page, const testsupport::TempDir& dir) {
  std::vector<Ppm> pictures;
  const std::string poppler = dir.File("poppler");
  auto rendered = RunProcess("pdftoppm", {"-r", "72", "-f", std::to_string(page), "-l", std::to_string(page),
                                          "-singlefile", pdf, poppler});
  EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
  Ppm picture;
  EXPECT_TRUE(ReadPpm(poppler + ".ppm", picture));
  pictures.push_back(picture);
  const std::string mupdf = dir.File("mupdf.ppm");
  rendered = RunProcess("mutool", {"draw", "-q", "-r", "72", "-o", mupdf, pdf, std::to_string(page)});
  EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
  EXPECT_TRUE(ReadPpm(mupdf, picture));
  pictures.push_back(picture);
  return pictures;
}

// The value of one "Name:   value" line of pdfinfo's report.
std::string InfoField(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + ":", 0) != 0) continue;
    const auto start = line.find_first_not_of(' ', name.size() + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "(no " + name + " line)";
}

void ExpectValidPdf(const std::string& pdf, int pages, const std::string& pageSize) {
  const auto check = RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  const auto info = RunProcess("pdfinfo", {pdf});
  EXPECT_EQ(InfoField(info.out, "Pages"), std::to_string(pages));
  EXPECT_EQ(InfoField(info.out, "Page size"), pageSize);
}

using apptest::ThreeFrameMovie;

TEST(ConvertMovieToPdf, OnePagePerFrameShowingThatFrame) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  const std::string swf = dir.File("Three Frames.swf");
  const std::string pdf = dir.File("Three Frames.pdf");
  testsupport::WriteFile(swf, ThreeFrameMovie());
  app::ConvertMovieToPdf(swf, pdf);

  ExpectValidPdf(pdf, 3, "200 x 100 pts");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    for (const Ppm& picture : RenderPage(pdf, page, dir)) {
      ASSERT_EQ(picture.width, 200);
      ASSERT_EQ(picture.height, 100);
      if (page == 2) {
        EXPECT_TRUE(Near(picture.Pixel(50, 50), 255, 0, 0));
      } else {
        EXPECT_TRUE(Near(picture.Pixel(50, 50), 0, 0, 255));
      }
      EXPECT_TRUE(Near(picture.Pixel(150, 50), 0, 0, 255));
    }
  }
}

// The player's engine reports what it found damaged; the conversion hands
// it on with its result, and a whole movie has nothing to report.
TEST(ConvertMovieToPdf, ResultListsWhatThePlayerFoundDamaged) {
  testsupport::TempDir dir;
  const testsupport::Bytes whole = ThreeFrameMovie();
  const std::string good = dir.File("whole.swf");
  testsupport::WriteFile(good, whole);
  EXPECT_TRUE(app::ConvertMovieToPdf(good, dir.File("whole.pdf")).warnings.empty());

  const std::string cut = dir.File("cut.swf");
  testsupport::WriteFile(cut, testsupport::Bytes(whole.begin(), whole.end() - 12));
  const app::ConversionResult result = app::ConvertMovieToPdf(cut, dir.File("cut.pdf"));
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_NE(result.warnings.back().find("bytes its header declares"), std::string::npos) << result.warnings.back();
  EXPECT_EQ(result.pages, 3);
}

// What the movie's scripts report comes back with the result: their
// warnings always, their trace lines only when asked for, after the
// movie's own damage.
TEST(ConvertMovieToPdf, ResultListsWhatTheScriptsReported) {
  testsupport::TempDir dir;
  testsupport::SwfWriter writer;
  writer.version = 8;
  writer.stage = {0, 2000, 0, 1000};
  testsupport::ActionAssembler script;
  script.Push({"frame script ran"}).Trace();
  script.GetUrl("http://example.com/", "_blank");
  for (int frame = 0; frame < 2; ++frame) {
    writer.AddTag(12, script.Build());
    writer.ShowFrame();
  }
  writer.End();
  const std::string movie = dir.File("scripted.swf");
  testsupport::WriteFile(movie, writer.Build());

  const std::string opened = "script: a script asked to open http://example.com/; the conversion opens nothing";
  app::ConversionOptions options;
  EXPECT_EQ(app::ConvertMovieToPdf(movie, dir.File("plain.pdf"), options).warnings,
            (std::vector<std::string>{opened}));
  options.scriptTraces = true;
  EXPECT_EQ(app::ConvertMovieToPdf(movie, dir.File("traced.pdf"), options).warnings,
            (std::vector<std::string>{opened, "trace: frame script ran", "trace: frame script ran"}));
}

// A video frame whose picture header is sound but whose picture data is
// damaged shows only when the frame is drawn: the conversion's result lists
// it after what reading the movie found (here a stream of a codec nobody
// decodes), and the conversion goes on.
TEST(ConvertMovieToPdf, ResultListsVideoFramesThatDoNotDecode) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  using namespace testsupport;
  const EncodedVideo video = EncodeTestVideo("flv", 64, 48, 3, 3, false);
  std::vector<Bytes> payloads;
  for (const FlvVideoFrame& frame : video.frames) payloads.push_back(frame.payload);
  // The 64 x 48 picture header takes the first 8 bytes.
  std::fill(payloads[1].begin() + 8, payloads[1].end(), 0x5A);

  SwfWriter writer;
  writer.stage = {0, 64 * 20, 0, 48 * 20};
  const TestTag streams[] = {VideoStreamTag({.id = 1, .frameCount = 3, .width = 64, .height = 48}),
                             VideoStreamTag({.id = 2, .frameCount = 1, .width = 8, .height = 8, .codecId = 9})};
  for (const TestTag& tag : streams) writer.AddTag(tag.code, tag.body);
  for (std::uint16_t frame = 0; frame < 3; ++frame) {
    const TestTag videoFrame = VideoFrameTag(1, frame, payloads[frame]);
    writer.AddTag(videoFrame.code, videoFrame.body);
    if (frame == 0) {
      const TestTag place = PlaceNewTag(1, 1);
      writer.AddTag(place.code, place.body);
    }
    writer.ShowFrame();
  }
  writer.End();
  TempDir dir;
  const std::string swf = dir.File("video.swf");
  WriteFile(swf, writer.Build());

  const app::ConversionResult result = app::ConvertMovieToPdf(swf, dir.File("video.pdf"));
  EXPECT_EQ(result.pages, 3);
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_NE(result.warnings[0].find("video stream 2 uses codec 9, which cannot be decoded"), std::string::npos)
      << result.warnings[0];
  EXPECT_EQ(result.warnings[1].rfind("video stream 1, frame 1: Sorenson H.263 frame: ", 0), 0u) << result.warnings[1];
}

TEST(ConvertMovieToPdf, MovieOfNoFramesGivesOneBlankPageOfThePlayersSize) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  testsupport::SwfWriter writer;
  writer.stage = {0, 11000, 0, 8000};
  writer.frameCount = 0;
  writer.End();
  testsupport::WriteFile(dir.File("empty.swf"), writer.Build());
  app::ConvertMovieToPdf(dir.File("empty.swf"), dir.File("empty.pdf"));
  ExpectValidPdf(dir.File("empty.pdf"), 1, "1100 x 800 pts");
  const auto images = RunProcess("pdfimages", {"-list", dir.File("empty.pdf")});
  if (images.exitCode == 0) {
    EXPECT_EQ(images.out.find("jpeg"), std::string::npos) << images.out;
  }
}

class CountingObserver : public app::ConversionObserver {
 public:
  explicit CountingObserver(int cancelAfter) : cancelAfter_(cancelAfter) {}
  void FrameDone(int done, int total) override {
    done_ = done;
    total_ = total;
  }
  bool CancelRequested() override { return done_ >= cancelAfter_; }
  int done_ = 0, total_ = 0;

 private:
  int cancelAfter_;
};

TEST(ConvertMovieToPdf, FailuresAndCancellingLeaveTheTargetAlone) {
  testsupport::TempDir dir;
  const std::string good = dir.File("good.swf");
  testsupport::WriteFile(good, ThreeFrameMovie());
  testsupport::WriteFile(dir.File("broken.swf"), testsupport::Bytes(64, 'x'));
  const std::string existing = dir.File("existing.pdf");
  const testsupport::Bytes before = {'o', 'l', 'd'};

  struct Case {
    const char* name;
    std::string swf;
    std::string pdf;
    std::string message;  // empty: a cancellation
  };
  const Case cases[] = {
      {"damaged movie", dir.File("broken.swf"), existing, dir.File("broken.swf") + ": not a SWF movie"},
      {"missing movie", dir.File("absent.swf"), existing, dir.File("absent.swf") + ": file not found"},
      {"missing folder", good, dir.File("no/such/folder/out.pdf"),
       "cannot write PDF " + dir.File("no/such/folder/out.pdf")},
      {"cancelled after one frame", good, existing, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(existing, before);
    CountingObserver observer(1);
    try {
      app::ConvertMovieToPdf(c.swf, c.pdf, c.message.empty() ? &observer : nullptr);
      ADD_FAILURE() << "no error raised";
    } catch (const app::ConversionCancelled&) {
      EXPECT_TRUE(c.message.empty()) << "cancelled instead of failing";
      EXPECT_EQ(observer.done_, 1);
      EXPECT_EQ(observer.total_, 3);
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
      EXPECT_FALSE(c.message.empty()) << "failed instead of cancelling: " << error.what();
    }
    EXPECT_EQ(testsupport::ReadFile(existing), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
  }
}

// Watches the folder of the PDF while frames are placed: the files there
// besides the movie, and whether a spill file was among them.
class FolderWatcher : public app::ConversionObserver {
 public:
  // With `cutSpill`, the spill file is cut short after the first frame, so
  // that what left memory cannot be read back.
  FolderWatcher(std::string folder, int cancelAfter, bool cutSpill = false)
      : folder_(std::move(folder)), cancelAfter_(cancelAfter), cutSpill_(cutSpill) {}
  void FrameDone(int done, int) override {
    done_ = done;
    for (const std::string& name : Files()) {
      if (name.find(".spill.") == std::string::npos) continue;
      sawSpill_ = true;
      if (cutSpill_ && done == 1) std::filesystem::resize_file(folder_ + "/" + name, 0);
    }
  }
  bool CancelRequested() override { return done_ >= cancelAfter_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().extension() != ".swf") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool sawSpill_ = false;

 private:
  std::string folder_;
  int cancelAfter_;
  bool cutSpill_;
  int done_ = 0;
};

// The pictures, and the pages once placed, wait in a spill file beside the
// PDF while the frames are placed; whatever the outcome, it is gone
// afterwards. A spill file that does not give back what it took fails the
// conversion.
TEST(ConvertMovieToPdf, SpillFileGoesAwayOnSuccessFailureAndCancel) {
  testsupport::TempDir dir;
  const std::string swf = dir.File("movie.swf");
  testsupport::WriteFile(swf, ThreeFrameMovie());
  struct Case {
    const char* name;
    int cancelAfter;
    bool targetIsFolder;  // the finished file cannot replace it
    bool cutSpill;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"success", 99, false, false, {"out.pdf"}},
      {"write fails", 99, true, false, {"out.pdf"}},
      {"cancelled after two frames", 2, false, false, {}},
      {"spill file cut short", 99, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.targetIsFolder) std::filesystem::create_directory(dir.File("out.pdf"));
    FolderWatcher watcher(dir.path(), c.cancelAfter, c.cutSpill);
    try {
      app::ConvertMovieToPdf(swf, dir.File("out.pdf"), &watcher);
      EXPECT_EQ(c.name, std::string("success"));
    } catch (const app::ConversionCancelled&) {
      EXPECT_EQ(c.cancelAfter, 2);
    } catch (const std::exception& error) {
      EXPECT_TRUE(c.targetIsFolder || c.cutSpill) << error.what();
    }
    EXPECT_TRUE(watcher.sawSpill_) << "no spill file seen while frames were placed";
    EXPECT_EQ(watcher.Files(), c.left);
    std::filesystem::remove_all(dir.File("out.pdf"));
  }
}

// A movie of eight frames that shows only two pictures: blue, then a red
// rectangle over the left half that stays two frames, then blue again for
// three frames (one of them taken back from the rectangle, two unchanged),
// then the rectangle again.
testsupport::Bytes RepeatingMovie() {
  testsupport::SwfWriter writer;
  writer.version = 8;
  writer.stage = {0, 2000, 0, 1000};
  writer.SetBackgroundColor(0, 0, 255);
  writer.AddTag(testsupport::kTagDefineShape3,
                testsupport::SolidRectangleShape(1, {0, 1000, 0, 1000}, {255, 0, 0, 255}));
  testsupport::Placement place;
  place.characterId = 1;
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(place));
  writer.ShowFrame();
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagRemoveObject2, testsupport::RemoveObject2Body(1));
  writer.ShowFrame();
  writer.ShowFrame();
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(place));
  writer.ShowFrame();
  writer.ShowFrame();
  writer.End();
  return writer.Build();
}

// The file with what changes from one run to the next (dates, the
// document's identifier, the random parts of resource names) masked.
std::string WithoutRunMarks(const std::string& pdf) {
  std::string text = testsupport::ReadFileBytes(pdf);
  for (const char* pattern : {R"(D:\d{14}[^)]*)", R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[^<"]*)",
                              "<[0-9A-Fa-f]{32}>", "uuid:[0-9a-fA-F-]{36}", "Vexlo(Im|Fo|F)[0-9A-Za-z]{8}"})
    text = std::regex_replace(text, std::regex(pattern), "#");
  return text;
}

// The file as its writer finished it, before any update appended to it
// (the vector pages' document information): one cross-reference table,
// which PdfFile reads.
testsupport::PdfFile WrittenPart(const std::string& pdf) {
  std::string bytes = testsupport::ReadFileBytes(pdf);
  const std::size_t end = bytes.find("%%EOF");
  if (end != std::string::npos) bytes.resize(end + 5);
  return testsupport::PdfFile(std::move(bytes));
}

int ImageObjects(const std::string& pdf) {
  return static_cast<int>(WrittenPart(pdf).ObjectsContaining("/Subtype /Image").size());
}

// RepeatingMovie converted into dir's shared.pdf (repeats shared, as
// `options` are otherwise) and every.pdf (every page stored), the first
// checked by qpdf and pdfinfo.
void ConvertRepeatingMovie(app::ConversionOptions options, const testsupport::TempDir& dir) {
  const std::string swf = dir.File("movie.swf");
  testsupport::WriteFile(swf, RepeatingMovie());
  options.deduplicate = true;
  app::ConvertMovieToPdf(swf, dir.File("shared.pdf"), options);
  options.deduplicate = false;
  app::ConvertMovieToPdf(swf, dir.File("every.pdf"), options);
  ExpectValidPdf(dir.File("shared.pdf"), 8, "200 x 100 pts");
}

// The eight pages of RepeatingMovie's PDF with shared drawings look as the
// pages of the PDF that stores every page's drawing, in poppler and mupdf,
// red where the rectangle is shown, blue elsewhere.
void ExpectRepeatingMoviePages(const std::string& shared, const std::string& every, const testsupport::TempDir& dir) {
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE(page);
    const std::vector<Ppm> sharedPictures = RenderPage(shared, page, dir);
    const std::vector<Ppm> everyPictures = RenderPage(every, page, dir);
    ASSERT_EQ(sharedPictures.size(), everyPictures.size());
    for (std::size_t reader = 0; reader < sharedPictures.size(); ++reader)
      EXPECT_TRUE(sharedPictures[reader].rgb == everyPictures[reader].rgb);
    const bool red = page == 2 || page == 3 || page == 7 || page == 8;
    EXPECT_TRUE(Near(sharedPictures[0].Pixel(50, 50), red ? 255 : 0, 0, red ? 0 : 255));
  }
}

TEST(ConvertMovieToPdf, TheSameFileWhateverTheThreads) {
  testsupport::TempDir dir;
  const std::string swf = dir.File("movie.swf");
  testsupport::WriteFile(swf, RepeatingMovie());
  for (bool deduplicate : {true, false}) {
    SCOPED_TRACE(deduplicate);
    app::ConversionOptions options;
    options.deduplicate = deduplicate;
    options.threads = 1;
    app::ConvertMovieToPdf(swf, dir.File("one.pdf"), options);
    const std::string oneThread = WithoutRunMarks(dir.File("one.pdf"));
    ASSERT_NE(oneThread.find("%%EOF"), std::string::npos);
    for (int threads : {2, 3}) {
      SCOPED_TRACE(threads);
      options.threads = threads;
      app::ConvertMovieToPdf(swf, dir.File("many.pdf"), options);
      EXPECT_TRUE(WithoutRunMarks(dir.File("many.pdf")) == oneThread) << "the files differ";
    }
  }
}

TEST(ConvertMovieToPdf, RepeatedPicturesAreStoredOnceAndPagesLookTheSame) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  app::ConversionOptions options;
  options.threads = 2;
  ConvertRepeatingMovie(options, dir);
  EXPECT_EQ(ImageObjects(dir.File("shared.pdf")), 2);
  EXPECT_EQ(ImageObjects(dir.File("every.pdf")), 8);
  ExpectRepeatingMoviePages(dir.File("shared.pdf"), dir.File("every.pdf"), dir);
}

// A video placed once goes on with the frames played: every page shows its
// own video frame, though no tag after the first frame moves anything.
TEST(ConvertMovieToPdf, VideoThatFollowsTheFramesPlayedIsNeverTakenForARepeat) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  using namespace testsupport;
  const EncodedVideo video = EncodeTestVideo("flv", 64, 48, 3, 3, false);
  SwfWriter writer;
  writer.stage = {0, 64 * 20, 0, 48 * 20};
  const TestTag stream = VideoStreamTag({.id = 1, .frameCount = 3, .width = 64, .height = 48});
  writer.AddTag(stream.code, stream.body);
  for (std::uint16_t frame = 0; frame < 3; ++frame) {
    const TestTag videoFrame = VideoFrameTag(1, frame, video.frames[frame].payload);
    writer.AddTag(videoFrame.code, videoFrame.body);
    if (frame == 0) {
      const TestTag place = PlaceNewTag(1, 1);
      writer.AddTag(place.code, place.body);
    }
    writer.ShowFrame();
  }
  writer.End();
  TempDir dir;
  WriteFile(dir.File("video.swf"), writer.Build());
  app::ConversionOptions options;
  options.threads = 2;
  app::ConvertMovieToPdf(dir.File("video.swf"), dir.File("shared.pdf"), options);
  options.deduplicate = false;
  app::ConvertMovieToPdf(dir.File("video.swf"), dir.File("every.pdf"), options);
  EXPECT_EQ(ImageObjects(dir.File("shared.pdf")), 3);
  EXPECT_TRUE(WithoutRunMarks(dir.File("shared.pdf")) == WithoutRunMarks(dir.File("every.pdf")));
}

// --- vector pages --------------------------------------------------------------

app::ConversionOptions VectorPages() {
  app::ConversionOptions options;
  options.vector = true;
  return options;
}

int FormObjects(const std::string& pdf) {
  return static_cast<int>(WrittenPart(pdf).ObjectsContaining("/Subtype /Form").size());
}

// The lines of a text, spaces collapsed, empty lines left out.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) lines.push_back(joined);
  }
  return lines;
}

TEST(ConvertMovieToPdfVector, PagesAreValidAndShowTheirFramesInPopplerAndMupdf) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  const std::string swf = dir.File("three.swf");
  testsupport::WriteFile(swf, ThreeFrameMovie());
  struct Case {
    app::PageSize size;
    std::string pageSize;
    int redX, blueX, y;  // points at 72 dpi inside the left and right halves of the frame
  };
  const Case cases[] = {
      {app::PageSize::kDouble, "200 x 100 pts", 50, 150, 50},
      {app::PageSize::kStage, "100 x 50 pts", 25, 75, 25},
      // The frame fitted across the A4 landscape page and centred.
      {app::PageSize::kA4, "842 x 595 pts (A4)", 210, 631, 297},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageSize);
    app::ConversionOptions options = VectorPages();
    options.pageSize = c.size;
    const app::ConversionResult result = app::ConvertMovieToPdf(swf, dir.File("three.pdf"), options);
    EXPECT_EQ(result.pages, 3);
    ExpectValidPdf(dir.File("three.pdf"), 3, c.pageSize);
    EXPECT_EQ(ImageObjects(dir.File("three.pdf")), 0) << "shapes are drawn as paths, not pictures";
    for (int page = 1; page <= 3; ++page) {
      SCOPED_TRACE(page);
      for (const Ppm& picture : RenderPage(dir.File("three.pdf"), page, dir)) {
        ASSERT_GT(picture.width, c.blueX);
        EXPECT_TRUE(Near(picture.Pixel(c.redX, c.y), page == 2 ? 255 : 0, 0, page == 2 ? 0 : 255));
        EXPECT_TRUE(Near(picture.Pixel(c.blueX, c.y), 0, 0, 255));
      }
    }
  }
}

// A frame that shows what the frame before it showed is drawn once: its
// page draws the same form, and costs the file a few bytes.
TEST(ConvertMovieToPdfVector, RepeatedFramesShareOneFormAndLookTheSame) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  ConvertRepeatingMovie(VectorPages(), dir);
  // Frames 1, 2, 4 and 7 change the display; 3, 5, 6 and 8 repeat the frame before.
  EXPECT_EQ(FormObjects(dir.File("shared.pdf")), 4);
  EXPECT_EQ(FormObjects(dir.File("every.pdf")), 8);
  const auto sharedSize = std::filesystem::file_size(dir.File("shared.pdf"));
  const auto everySize = std::filesystem::file_size(dir.File("every.pdf"));
  EXPECT_LT(sharedSize, everySize);
  ExpectRepeatingMoviePages(dir.File("shared.pdf"), dir.File("every.pdf"), dir);
}

// Two conversions of one movie differ in nothing but their dates.
TEST(ConvertMovieToPdfVector, TheSameFileEveryTime) {
  testsupport::TempDir dir;
  document::DocumentOptions document;
  document.pages = 2;
  if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";
  testsupport::WriteFile(dir.File("document.swf"), document::DocumentMovie(document));
  app::ConvertMovieToPdf(dir.File("document.swf"), dir.File("first.pdf"), VectorPages());
  app::ConvertMovieToPdf(dir.File("document.swf"), dir.File("second.pdf"), VectorPages());
  const std::string first = WithoutRunMarks(dir.File("first.pdf"));
  ASSERT_NE(first.find("%%EOF"), std::string::npos);
  EXPECT_NE(first, testsupport::ReadFileBytes(dir.File("first.pdf"))) << "the creation date is masked";
  EXPECT_TRUE(first == WithoutRunMarks(dir.File("second.pdf"))) << "the files differ";
}

// A movie whose metadata names it: the vector document takes that title
// unless one is given, the default conversion keeps the file name; the
// information Cairo's file gains afterwards is what every reader sees,
// with both dates, and qpdf finds nothing wrong with the file.
TEST(ConvertMovieToPdfVector, ReadersSeeTheMetadataTitleAndBothDates) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  testsupport::TempDir dir;
  const std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
      "<rdf:li xml:lang='x-default'>Caf\xC3\xA9 slides</rdf:li></rdf:Alt></dc:title></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  testsupport::Bytes metadata(packet.begin(), packet.end());
  metadata.push_back(0);
  const std::string swf = dir.File("named.swf");
  testsupport::WriteFile(swf, testsupport::MovieOfFrames({{{77, metadata}}, {}}));
  struct Case {
    bool vector;
    std::string given;
    std::string title;
  };
  const Case cases[] = {
      {true, "", "Caf\xC3\xA9 slides"}, {true, "Given", "Given"}, {false, "", "named.swf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    app::ConversionOptions options;
    options.vector = c.vector;
    options.info.title = c.given;
    const std::string pdf = dir.File("named.pdf");
    app::ConvertMovieToPdf(swf, pdf, options);
    ExpectValidPdf(pdf, 2, "200 x 200 pts");
    const auto info = RunProcess("pdfinfo", {pdf});
    EXPECT_EQ(InfoField(info.out, "Title"), c.title);
    for (const char* date : {"CreationDate", "ModDate"})
      EXPECT_EQ(InfoField(info.out, date).find("(no "), std::string::npos) << date << " in " << info.out;
    // mupdf follows the trailers too.
    const auto mutool = RunProcess("mutool", {"show", pdf, "trailer/Info/Title"});
    EXPECT_NE(mutool.out.find(c.vector && c.given.empty() ? "Caf" : c.title), std::string::npos) << mutool.out;
  }
}

// The document movie's lines come back from the vector pages as text,
// line by line, from fonts that say which characters their glyphs are.
TEST(ConvertMovieToPdfVector, DocumentTextExtractsLineByLine) {
  for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})
    if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";
  testsupport::TempDir dir;
  document::DocumentOptions document;
  document.pages = 3;
  document.pageNumbers = true;
  std::vector<std::vector<std::string>> lines;
  testsupport::WriteFile(dir.File("document.swf"), document::DocumentMovie(document, &lines));
  const std::string pdf = dir.File("document.pdf");
  app::ConvertMovieToPdf(dir.File("document.swf"), pdf, VectorPages());
  const auto check = RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const auto fonts = RunProcess("pdffonts", {pdf});
  EXPECT_NE(fonts.out.find("Type 3"), std::string::npos) << fonts.out;
  std::istringstream fontLines(fonts.out);
  std::string fontLine;
  for (int skip = 0; skip < 2; ++skip) std::getline(fontLines, fontLine);
  while (std::getline(fontLines, fontLine)) {
    if (fontLine.find("Type 3") == std::string::npos) continue;
    // encoding, emb, sub, uni: the last says whether the font maps its
    // glyphs to characters.
    std::istringstream fields(fontLine.substr(fontLine.find("Type 3") + 6));
    std::string encoding, embedded, subset, unicode;
    fields >> encoding >> embedded >> subset >> unicode;
    EXPECT_EQ(embedded, "yes") << fontLine;
    EXPECT_EQ(unicode, "yes") << fontLine;
  }
  for (int page = 1; page <= document.pages; ++page) {
    SCOPED_TRACE(page);
    const std::string number = std::to_string(page);
    const auto text = RunProcess("pdftotext", {"-f", number, "-l", number, pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> found = TextLines(text.out);
    std::vector<std::string> expected;
    for (const std::string& line : lines[static_cast<std::size_t>(page - 1)])
      for (const std::string& joined : TextLines(line)) expected.push_back(joined);
    ASSERT_GT(expected.size(), 10u);
    for (const std::string& line : expected)
      EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << "missing: " << line << "\n" << text.out;
  }
}

// A JPEG bitmap shown on three frames while a square moves over it: each
// page is drawn anew, yet the PDF holds the bitmap once, as the movie's own
// JPEG bytes.
TEST(ConvertMovieToPdfVector, AJpegBitmapIsStoredOnceAsItsOwnBytes) {
  for (const char* tool : {"qpdf", "pdfimages"})
    if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  using namespace testsupport;
  const std::uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
  const Jpeg jpeg = EncodeJpeg(32, 16, red, blue);
  Bytes bitmap = {1, 0};  // character id 1
  bitmap.insert(bitmap.end(), jpeg.full.begin(), jpeg.full.end());
  std::vector<std::vector<TestTag>> frames = {
      {{kTagDefineBitsJpeg2, bitmap},
       {kTagDefineShape3, BitmapRectangleShape(2, {0, 640, 0, 320}, 1, 0x41, 20)},
       {kTagDefineShape3, SolidRectangleShape(3, {0, 200, 0, 200}, {0, 200, 0, 255})},
       PlaceNewTag(1, 2), PlaceNewTag(2, 3)}};
  for (int step = 1; step <= 2; ++step) {
    Placement moved;
    moved.depth = 2;
    moved.move = true;
    moved.matrix = TestMatrix{1, 0, 0, 1, 400 * step, 400};
    frames.push_back({PlaceTag(moved)});
  }
  TempDir dir;
  WriteFile(dir.File("bitmap.swf"), MovieOfFrames(frames));
  const std::string pdf = dir.File("bitmap.pdf");
  app::ConvertMovieToPdf(dir.File("bitmap.swf"), pdf, VectorPages());
  const auto check = RunProcess("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(FormObjects(pdf), 3) << "every frame drawn anew";
  const PdfFile file = WrittenPart(pdf);
  const std::vector<std::int32_t> images = file.ObjectsContaining("/Subtype /Image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NE(file.StreamDictionary(images[0]).find("/DCTDecode"), std::string::npos);
  // Cairo writes the stream's length as an object of its own: qpdf reads it.
  const auto raw = RunProcess("qpdf", {"--show-object=" + std::to_string(images[0]), "--raw-stream-data", pdf});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_TRUE(raw.out == std::string(jpeg.full.begin(), jpeg.full.end()))
      << "the movie's JPEG bytes, not re-encoded: " << raw.out.size() << " bytes, the movie's " << jpeg.full.size();
  // Each page lists the one image, as JPEG.
  const auto list = RunProcess("pdfimages", {"-list", pdf});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::istringstream rows(list.out);
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);
  int listed = 0;
  while (std::getline(rows, row)) {
    std::istringstream fields(row);
    std::string page, number, type, width, height, color, comp, bpc, enc;
    fields >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(page, std::to_string(++listed));
    EXPECT_EQ(enc, "jpeg") << row;
    EXPECT_EQ(width + "x" + height, "32x16") << row;
  }
  EXPECT_EQ(listed, 3);
}

// One bitmap shown twice on one page, by two placements of one shape and
// by a second shape filled with it: the page lists the image once under
// one name, qpdf finds nothing wrong, the file holds the bitmap once, and
// every place shows it.
TEST(ConvertMovieToPdfVector, ABitmapShownTwiceOnAPageIsOneValidResource) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  using namespace testsupport;
  struct Case {
    const char* name;
    bool jpeg;
    bool secondShape;  // the second showing is another shape, not the same one placed again
  };
  const Case cases[] = {{"JPEG, placed twice", true, false},
                        {"JPEG, two shapes", true, true},
                        {"lossless, placed twice", false, false},
                        {"lossless, two shapes", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
    TestTag bitmap;
    if (c.jpeg) {
      const Jpeg jpeg = EncodeJpeg(32, 16, red, blue);
      bitmap = {kTagDefineBitsJpeg2, {1, 0}};
      bitmap.body.insert(bitmap.body.end(), jpeg.full.begin(), jpeg.full.end());
    } else {
      Bytes pixels;  // 32 × 16, red left, blue right, opaque
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
          const std::uint8_t* colour = x < 16 ? red : blue;
          pixels.insert(pixels.end(), {255, colour[0], colour[1], colour[2]});
        }
      bitmap = {kTagDefineBitsLossless2, LosslessBody(1, 5, 32, 16, 0, pixels)};
    }
    Placement second;
    second.depth = 2;
    second.characterId = c.secondShape ? 3 : 2;
    second.matrix = TestMatrix{1, 0, 0, 1, 0, 1000};
    std::vector<std::vector<TestTag>> frames = {
        {bitmap, {kTagDefineShape3, BitmapRectangleShape(2, {0, 640, 0, 320}, 1, 0x41, 20)},
         {kTagDefineShape3, BitmapRectangleShape(3, {0, 640, 0, 320}, 1, 0x41, 20)}, PlaceNewTag(1, 2),
         PlaceTag(second)}};
    TempDir dir;
    WriteFile(dir.File("twice.swf"), MovieOfFrames(frames));
    const std::string pdf = dir.File("twice.pdf");
    app::ConvertMovieToPdf(dir.File("twice.swf"), pdf, VectorPages());
    ExpectValidPdf(pdf, 1, "200 x 200 pts");
    EXPECT_EQ(ImageObjects(pdf), 1) << "the bitmap stored once";
    for (const Ppm& picture : RenderPage(pdf, 1, dir)) {
      // Both showings: red on the left, blue on the right, 64 × 32 points each.
      for (int top : {0, 100}) {
        EXPECT_TRUE(Near(picture.Pixel(16, top + 16), 220, 30, 30)) << top;
        EXPECT_TRUE(Near(picture.Pixel(48, top + 16), 30, 30, 220)) << top;
      }
    }
  }
}

struct CorpusMovie {
  std::string name;
  int frameCount = 0;
  long long width = 0, height = 0;
};

// Movies whose frames add up to more pixels than this are left out: they
// only make the run longer (the player captures at twice the stage size).
constexpr long long kCorpusPixelBudget = 100'000'000;

TEST(ConvertMovieToPdf, EveryReferenceMovieGivesAValidPdf) {
  const std::string root = SWF2PDF_SHARED_DIR "/corpus/swf-reference";
  if (!std::filesystem::exists(root + "/manifest.tsv")) GTEST_SKIP() << "corpus not found at " << root;
  if (!HaveTools()) GTEST_SKIP() << "qpdf, pdfinfo, pdftoppm or mutool missing";
  std::ifstream manifest(root + "/manifest.tsv");
  std::string line;
  std::getline(manifest, line);
  testsupport::TempDir dir;
  int converted = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    CorpusMovie movie;
    std::string played;
    fields >> movie.name >> played >> movie.frameCount >> movie.width >> movie.height;
    if (movie.name.empty()) continue;
    SCOPED_TRACE(movie.name);
    if (4 * movie.width * movie.height * movie.frameCount > kCorpusPixelBudget) {
      std::printf("left out (too many pixels for this run): %s\n", movie.name.c_str());
      continue;
    }
    const std::string pdf = dir.File(movie.name + ".pdf");
    app::ConvertMovieToPdf(root + "/" + movie.name + "/movie.swf", pdf);
    const auto check = RunProcess("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const auto pages = RunProcess("qpdf", {"--show-npages", pdf});
    EXPECT_EQ(pages.out, std::to_string(std::max(movie.frameCount, 1)) + "\n");
    std::filesystem::remove(pdf);
    ++converted;
  }
  EXPECT_GT(converted, 0);
}

}  // namespace
