// The real window program, swf2pdf-gui, on a real X server (Xvfb) with the
// real conversion: a Qt plugin loaded into it plays a script of steps (what
// a user does) and prints what the program shows. Pictures of the screen
// are kept in test-artifacts/ of the build tree for people to look at.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/three_frame_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

// The Xvfb screen size in pixels; the expected window position is worked out from it.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Locale names given as LANG to the program.
const char* const kChinese = "zh_CN.UTF-8";
const char* const kEnglish = "en_US.UTF-8";

// Created on every call; create_directories does nothing when the folder is already there.
std::string ArtifactDir() {
  const std::string dir = std::string(SWF2PDF_BINARY_DIR) + "/test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, which Opened() and PdfChecks rely on.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates the file, writes and closes at the end of the statement.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void WriteMovie(const std::string& path, const testsupport::Bytes& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A blue stage of 100 x 50 pixels, `frames` frames long.
testsupport::Bytes LongMovie(int frames) {
  testsupport::SwfWriter writer;
  writer.version = 8;
  // SWF lengths are in twips, 20 to a pixel: 2000 by 1000 twips gives the 100 by 50 stage.
  writer.stage = {0, 2000, 0, 1000};
  writer.SetBackgroundColor(0, 0, 255);
  for (int frame = 0; frame < frames; ++frame) writer.ShowFrame();
  writer.End();
  return writer.Build();
}

// The address by which the desktop's opener is handed a file.
std::string FileUrl(const std::string& path) {
  // A percent-encoded file URL, so for example a space in a path becomes %20; the tests compare
  // the opener's lines against it.
  return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

// One step of the driver's script: its words, joined by tabs.
std::string Step(std::initializer_list<std::string> words) {
  std::string line;
  // Tabs separate the words so that a path may contain spaces: Step({"click", "ok"}) gives
  // "click\tok".
  for (const std::string& word : words) line += (line.empty() ? "" : "\t") + word;
  return line;
}

// What one run of the program printed.
struct TRun {
  testsupport::ProcessResult process;
  std::vector<std::string> lines;

  // The first printed line that starts with `prefix`, without it; empty
  // when there is none.
  std::string After(const std::string& prefix) const {
    for (const std::string& line : lines) {
      // rfind from position 0 can only match at the start, so this is a starts-with test.
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
  }
  // Every matching line, in the order printed, each without the prefix.
  std::vector<std::string> All(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
  }
  std::string Log() const { return process.out + process.err; }
};

bool PdfChecks(const std::string& pdf, std::string& report) {
  // A missing file reads empty and fails here too.
  if (ReadFile(pdf).rfind("%PDF-1.4", 0) != 0) {
    report = pdf + " is not a PDF";
    return false;
  }
  // Without qpdf the header check alone passes the file; otherwise qpdf's output becomes the
  // report and its exit code decides.
  if (!testsupport::HaveProgram("qpdf")) return true;
  const auto check = testsupport::RunProcess("qpdf", {"--check", pdf});
  report = check.out + check.err;
  return check.exitCode == 0;
}

class WindowProgram : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body as well.
    if (!testsupport::HaveProgram("xvfb-run")) {
      GTEST_SKIP() << "xvfb-run is not installed (package xvfb): the window program cannot be shown";
    }
    std::filesystem::create_directories(home.File("bin"));
    // The desktop's opener, as the program finds it on PATH: it writes down
    // what it was asked to open.
    const std::string opener = home.File("bin/xdg-open");
    // The fake opener appends its first argument as one line of opened.txt, so each call leaves
    // one line.
    WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + home.File("opened.txt") + "'\n");
    // owner_all gives the execute bit that a program found on PATH needs.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }

  // Runs swf2pdf-gui with `args` under `language`, playing `script`.
  TRun Run(const std::vector<std::string>& script, const std::vector<std::string>& args = {},
           const std::string& language = kEnglish, int scale = 1) {
    const std::string scriptPath = home.File("script.txt");
    std::string text;
    // One step per line; the driver plugin is given this file's path below.
    for (const std::string& step : script) text += step + "\n";
    WriteFile(scriptPath, text);

    const char* path = std::getenv("PATH");
    // xvfb-run -a takes a free display and -s passes the server options: one 640 by 480 screen of
    // 24 bits with a black root, which PaintedArea relies on. env removes the language variables
    // so that LANG alone picks the language, and removes the session bus address so no file
    // manager answers. The settings go to the fixture's home, PATH finds the fake opener first,
    // and the driver plugin is loaded with the script's path as its argument.
    std::vector<std::string> command = {
        "-a", "-s", "-screen 0 " + std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24 -br",
        "env", "-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "DBUS_SESSION_BUS_ADDRESS",
        "LANG=" + language, "QT_SCALE_FACTOR=" + std::to_string(scale), "QT_QPA_PLATFORM=xcb",
        "XDG_CONFIG_HOME=" + home.File("config"), "PATH=" + home.File("bin") + ":" + (path ? path : "/usr/bin:/bin"),
        std::string("QT_PLUGIN_PATH=") + WINDOW_DRIVER_PLUGIN_PATH,
        "QT_QPA_GENERIC_PLUGINS=swf2pdfdriver:" + scriptPath, WINDOW_PROGRAM_PATH};
    // The program's own arguments come last, after its path.
    command.insert(command.end(), args.begin(), args.end());
    TRun run{testsupport::RunProcess("xvfb-run", command), {}};
    std::istringstream out(run.process.out);
    // Split into lines for After and All.
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    return run;
  }

  // Empty until the opener has run once.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(home.File("opened.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testsupport::TempDir home;  // the user's settings and programs
  testsupport::TempDir dir;   // the user's movies
};

// The smallest rectangle holding every pixel that is not the black root.
QRect PaintedArea(const QImage& screen) {
  // A default QRect is null, and uniting with a null rectangle gives the other one, so the first
  // painted pixel starts the area; an all-black screen leaves it null.
  QRect area;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      // The mask drops the alpha byte, so only the colour decides.
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

// Counts pixels in rect, both edges included, whose whole value, alpha too, differs from colour.
int PixelsUnlike(const QImage& screen, const QRect& rect, QRgb colour) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (screen.pixel(x, y) != colour) ++count;
    }
  }
  return count;
}

// The layout is in device-independent pixels: at a scale factor of 2 Qt
// doubles every length once, and nothing here doubles it again.
TEST_F(WindowProgram, ShowsCentredWithTheTextsOfTheUsersLanguage) {
  struct Case {
    const char* language;
    int scale;
    const char* picture;
    const char* title;
    const char* label;
    const char* buttons;
  };
  const Case cases[] = {
      {kChinese, 1, "swf2pdf-gui-window-zh.png", "通用swf转pdf工具 by tovik",
       "使用方法：点击“转换”选择swf文件，然后只需等待", "btn1=转    换, btnOptions=选项…"},
      {kChinese, 2, "swf2pdf-gui-window-zh-scale2.png", "通用swf转pdf工具 by tovik",
       "使用方法：点击“转换”选择swf文件，然后只需等待", "btn1=转    换, btnOptions=选项…"},
      {kEnglish, 1, "swf2pdf-gui-window-en.png", "SWF to PDF converter",
       "Click “Convert”, pick SWF files, then just wait", "btn1=Convert, btnOptions=Options…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " at scale " + std::to_string(c.scale));
    const std::string picture = ArtifactDir() + "/" + c.picture;
    // Removing the old picture makes a missing shot fail the load below.
    std::filesystem::remove(picture);
    const TRun run = Run({Step({"window"}), Step({"shot", picture}), Step({"quit"})}, {}, c.language, c.scale);
    ASSERT_EQ(run.process.exitCode, 0) << run.Log();
    EXPECT_EQ(run.After("title "), c.title);
    EXPECT_EQ(run.After("label "), c.label);
    EXPECT_EQ(run.After("buttons "), c.buttons);
    // Positions are in device-independent pixels: at scale 1 this is "169 205 302 70", from (640 −
    // 302) / 2 and (480 − 70) / 2; at scale 2 the screen counts as 320 by 240, giving "9 85 302
    // 70".
    EXPECT_EQ(run.After("window "), std::to_string((kScreenWidth / c.scale - 302) / 2) + " " +
                                        std::to_string((kScreenHeight / c.scale - 70) / 2) + " 302 70");

    QImage screen(QString::fromStdString(picture));
    ASSERT_FALSE(screen.isNull()) << "no picture at " << picture << "\n" << run.Log();
    // RGB32 makes every pixel opaque, so pixels compare by their full value.
    screen = screen.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(kScreenWidth, kScreenHeight));

    // No window manager runs, so the window is its client area alone.
    const QSize size(302 * c.scale, 70 * c.scale);
    // In device pixels: at scale 2 the window is 604 by 140 at (18, 170).
    const QRect window(QPoint((kScreenWidth - size.width()) / 2, (kScreenHeight - size.height()) / 2), size);
    EXPECT_EQ(PaintedArea(screen), window);

    const auto place = [&](int x, int y, int w, int h) {
      // Turns a layout rectangle into device pixels inside the window.
      return QRect(x * c.scale, y * c.scale, w * c.scale, h * c.scale).translated(window.topLeft());
    };
    // A point 2 pixels in from the corner is taken as the background colour.
    const QRgb background = screen.pixel(window.topLeft() + QPoint(2, 2));
    EXPECT_GT(qGray(background), 160) << "a light button-face background";
    // The instructions are a line of text: a few hundred pixels of ink.
    EXPECT_GT(PixelsUnlike(screen, place(8, 8, 282, 12), background), 300 * c.scale * c.scale)
        << "the instructions are drawn";
    // The thresholds grow with the area, so by the square of the scale.
    EXPECT_GT(PixelsUnlike(screen, place(112, 32, 75, 25), background), 100 * c.scale * c.scale)
        << "the convert button is drawn";
    EXPECT_GT(PixelsUnlike(screen, place(215, 32, 75, 25), background), 100 * c.scale * c.scale)
        << "the options button is drawn";
    EXPECT_EQ(PixelsUnlike(screen, place(8, 32, 100, 25), background), 0) << "nothing left of the button";
    std::cout << "window picture: " << picture << "\n";
  }
}

TEST_F(WindowProgram, MoviesOnTheCommandLineAreConvertedAndTheirPdfsOpened) {
  std::vector<std::string> movies;
  std::vector<std::string> pdfs;
  // Names with a space and non-ASCII letters check paths and their file URLs.
  for (const char* name : {"命令 行", "二", "三"}) {
    movies.push_back(dir.File(std::string(name) + ".swf"));
    pdfs.push_back(dir.File(std::string(name) + ".pdf"));
    WriteMovie(movies.back(), apptest::ThreeFrameMovie());
  }
  const std::string picture = ArtifactDir() + "/swf2pdf-gui-done-zh.png";

  // The wait-file counts follow the opener's lines: three after Open, four once Show in folder has
  // run; they hold the script until each click has had its effect.
  const TRun run = Run({Step({"message"}), Step({"shot", picture}), Step({"click", "open"}),
                        Step({"wait-file", home.File("opened.txt"), "3"}), Step({"click", "showInFolder"}),
                        Step({"wait-file", home.File("opened.txt"), "4"}), Step({"click", "ok"}), Step({"quit"})},
                       movies, kChinese);
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  EXPECT_EQ(run.After("message "), "转换完成，让你久等了");
  // The rows come in the order the movies were given.
  EXPECT_EQ(run.All("row "), pdfs) << "the message names each PDF";
  EXPECT_EQ(run.After("buttons "), "open=打开, showInFolder=在文件夹中显示, ok=确定");
  for (const std::string& pdf : pdfs) {
    std::string report;
    EXPECT_TRUE(PdfChecks(pdf, report)) << report;
  }

  // "Open" hands each PDF to the desktop's opener; "Show in folder", with
  // no file manager on the session bus, opens their folder once.
  // The opener runs once for each, so the three PDFs may come in any order.
  std::vector<std::string> opened = Opened();
  // The folder comes last because Show in folder is clicked after Open.
  ASSERT_EQ(opened.size(), 4u) << run.Log();
  EXPECT_EQ(opened[3], FileUrl(dir.path()));
  opened.pop_back();
  std::vector<std::string> expected;
  for (const std::string& pdf : pdfs) expected.push_back(FileUrl(pdf));
  // Sorting both sides compares them as sets of URLs.
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  std::cout << "message picture: " << picture << "\n";
}

TEST_F(WindowProgram, ThreeMoviesPickedThroughTheDialogAreConvertedInOneGo) {
  std::vector<std::string> pdfs;
  for (const char* name : {"one", "two", "three"}) {
    WriteMovie(dir.File(std::string(name) + ".swf"), apptest::ThreeFrameMovie());
    pdfs.push_back(dir.File(std::string(name) + ".pdf"));
  }
  const std::string picture = ArtifactDir() + "/swf2pdf-gui-done-three-en.png";
  // btn1 opens the file dialog and pick chooses the three movies in it; the dialog line records
  // its title and filter.
  const TRun run = Run({Step({"window"}), Step({"click", "btn1"}),
                        Step({"pick", dir.File("one.swf"), dir.File("two.swf"), dir.File("three.swf")}),
                        Step({"message"}), Step({"shot", picture}), Step({"click", "ok"}), Step({"quit"})});
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  EXPECT_EQ(run.After("dialog "), "Choose SWF movies filters swf (*.swf)");
  EXPECT_EQ(run.After("message "), "Conversion finished. Thanks for waiting.");
  EXPECT_EQ(run.All("row "), pdfs);
  for (const std::string& pdf : pdfs) {
    std::string report;
    EXPECT_TRUE(PdfChecks(pdf, report)) << report;
  }
}

TEST_F(WindowProgram, TwoDroppedMoviesAreBothConverted) {
  WriteMovie(dir.File("first.swf"), apptest::ThreeFrameMovie());
  // The upper-case .SWF extension is accepted, and its PDF still ends in .pdf.
  WriteMovie(dir.File("second.SWF"), apptest::ThreeFrameMovie());
  const TRun run = Run({Step({"window"}), Step({"drop", dir.File("first.swf"), dir.File("second.SWF")}),
                        Step({"message"}), Step({"click", "ok"}), Step({"quit"})});
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  EXPECT_EQ(run.After("drop "), "accepted");
  EXPECT_EQ(run.All("row "), (std::vector<std::string>{dir.File("first.pdf"), dir.File("second.pdf")}));
  for (const char* pdf : {"first.pdf", "second.pdf"}) {
    std::string report;
    EXPECT_TRUE(PdfChecks(dir.File(pdf), report)) << report;
  }
}

// Runs once the conversion reports what it found damaged in the movie
// (ConversionResult::warnings); until then the message has nothing to show.
TEST_F(WindowProgram, DamagedMovieIsConvertedWithItsWarningInTheMessage) {
  // The three-frame movie cut off before its last frame: its header
  // promises bytes that are not there.
  testsupport::Bytes bytes = apptest::ThreeFrameMovie();
  bytes.resize(bytes.size() - 8);
  WriteMovie(dir.File("cut.swf"), bytes);
  const TRun run = Run({Step({"message"}), Step({"click", "ok"}), Step({"quit"})}, {dir.File("cut.swf")});
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  const std::string row = run.After("row ");
  // Only the start of the row is fixed; the text after the last separator is the warning itself.
  EXPECT_EQ(row.rfind(dir.File("cut.pdf") + " | Warning: the movie is damaged; the PDF shows what could be read: | ", 0),
            0u)
      << run.Log();
  std::string report;
  EXPECT_TRUE(PdfChecks(dir.File("cut.pdf"), report)) << report;
}

TEST_F(WindowProgram, UnreadableMovieShowsItsErrorInsteadOfTheMessage) {
  // A compressed movie whose body is not zlib data.
  std::string bytes = "CWS\x0a";
  bytes += std::string("\x40\x00\x00\x00", 4);
  bytes += std::string(60, '\x5a');
  WriteFile(dir.File("damaged.swf"), bytes);
  const std::string picture = ArtifactDir() + "/swf2pdf-gui-error-en.png";

  // The script waits for the error in place of the completion message.
  const TRun run = Run({Step({"window"}), Step({"shot", picture}), Step({"error"}), Step({"quit"})},
                       {dir.File("damaged.swf")});
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  EXPECT_EQ(run.After("error "), "The movie could not be converted.");
  EXPECT_EQ(run.After("details ").rfind(dir.File("damaged.swf"), 0), 0u) << "the error names the movie: " << run.Log();
  // After gives an empty string when no line has the prefix, so this checks that none was printed.
  EXPECT_EQ(run.After("message "), "") << "no completion message after an error";
  EXPECT_FALSE(std::filesystem::exists(dir.File("damaged.pdf")));
}

TEST_F(WindowProgram, ExistingPdfsAreReplacedOrSkippedAsAnswered) {
  for (const char* name : {"a", "b", "c"}) WriteMovie(dir.File(std::string(name) + ".swf"), apptest::ThreeFrameMovie());
  WriteFile(dir.File("a.pdf"), "old a");
  WriteFile(dir.File("b.pdf"), "old b");
  // Answers go to the questions in turn: skip for a.pdf, replace for b.pdf; c.pdf has no old file
  // and so no question.
  const TRun run = Run({Step({"question", "skip"}), Step({"question", "replace"}), Step({"message"}),
                        Step({"click", "ok"}), Step({"quit"})},
                       {dir.File("a.swf"), dir.File("b.swf"), dir.File("c.swf")}, kChinese);
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  const std::vector<std::string> questions = run.All("question ");
  ASSERT_EQ(questions.size(), 2u) << run.Log();
  // The question names the existing PDF by its full path.
  EXPECT_EQ(questions[0], dir.File("a.pdf") + " 已经存在。要替换它吗？");
  EXPECT_EQ(run.After("buttons "), "replace=替换, replaceAll=全部替换, skip=跳过");
  // The skipped PDF keeps its old content byte for byte.
  EXPECT_EQ(ReadFile(dir.File("a.pdf")), "old a");
  for (const char* pdf : {"b.pdf", "c.pdf"}) {
    std::string report;
    EXPECT_TRUE(PdfChecks(dir.File(pdf), report)) << report;
  }
  // The skipped file's row carries an added note; the replaced and the new ones show the path
  // alone.
  EXPECT_EQ(run.All("row "), (std::vector<std::string>{dir.File("a.pdf") + "（保留原文件）", dir.File("b.pdf"),
                                                       dir.File("c.pdf")}));
}

TEST_F(WindowProgram, CancelStopsTheBatchAndKeepsThePdfThatExisted) {
  WriteMovie(dir.File("short.swf"), apptest::ThreeFrameMovie());
  // 5000 frames keep the second conversion running long enough for cancel-at to find its progress
  // text.
  WriteMovie(dir.File("long.swf"), LongMovie(5000));
  WriteFile(dir.File("long.pdf"), "old long");
  // Only long.pdf exists beforehand, so the one question is about it; it is answered replace and
  // then cancelled.
  const TRun run = Run({Step({"question", "replace"}), Step({"cancel-at", "Movie 2 of 2: long.swf"}),
                        Step({"message"}), Step({"click", "ok"}), Step({"quit"})},
                       {dir.File("short.swf"), dir.File("long.swf")});
  ASSERT_EQ(run.process.exitCode, 0) << run.Log();
  EXPECT_EQ(run.After("progress ").rfind("Movie 2 of 2: long.swf | Frame ", 0), 0u) << run.Log();
  EXPECT_EQ(run.After("message "), "The conversion was cancelled.");
  // The cancelled movie is listed by its .swf path as not converted.
  EXPECT_EQ(run.All("row "), (std::vector<std::string>{dir.File("short.pdf"), dir.File("long.swf") + ": not converted"}));
  // Cancelling after agreeing to replace still leaves the old file untouched.
  EXPECT_EQ(ReadFile(dir.File("long.pdf")), "old long");
  std::string report;
  EXPECT_TRUE(PdfChecks(dir.File("short.pdf"), report)) << report;
  // Only the two movies and their two PDFs may remain in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "short.swf" || name == "long.swf" || name == "short.pdf" || name == "long.pdf")
        << "left behind: " << name;
  }
}

TEST_F(WindowProgram, OptionsAreRememberedForTheNextStart) {
  std::filesystem::create_directories(dir.File("pdfs"));
  WriteMovie(dir.File("first.swf"), apptest::ThreeFrameMovie());
  WriteMovie(dir.File("second.swf"), apptest::ThreeFrameMovie());
  // Both runs share the fixture's home and so its XDG_CONFIG_HOME; the second run opens no options
  // dialog and must still write into pdfs/.
  const TRun setting = Run({Step({"window"}), Step({"options", "outputFolder", dir.File("pdfs"), "jpegQuality", "40"}),
                            Step({"drop", dir.File("first.swf")}), Step({"message"}), Step({"click", "ok"}),
                            Step({"quit"})});
  ASSERT_EQ(setting.process.exitCode, 0) << setting.Log();
  // The chosen folder replaces the default of writing next to each movie.
  EXPECT_EQ(setting.All("row "), std::vector<std::string>{dir.File("pdfs/first.pdf")});

  const TRun next = Run({Step({"message"}), Step({"click", "ok"}), Step({"quit"})}, {dir.File("second.swf")});
  ASSERT_EQ(next.process.exitCode, 0) << next.Log();
  EXPECT_EQ(next.All("row "), std::vector<std::string>{dir.File("pdfs/second.pdf")});
  std::string report;
  EXPECT_TRUE(PdfChecks(dir.File("pdfs/second.pdf"), report)) << report;
}

TEST(WindowProgramCommandLine, HelpNamesTheMoviesArgument) {
  // The offscreen platform needs no X server for printing help.
  const auto run = testsupport::RunProcess("env", {"-u", "LANGUAGE", "QT_QPA_PLATFORM=offscreen", "LANG=en_US.UTF-8",
                                                   WINDOW_PROGRAM_PATH, "--help"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("[MOVIE.swf...]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Movies to convert when the window opens."), std::string::npos) << run.out;

  // An unknown option must fail and name the option on stderr.
  const auto wrong = testsupport::RunProcess("env", {"QT_QPA_PLATFORM=offscreen", WINDOW_PROGRAM_PATH, "--bogus"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find("bogus"), std::string::npos) << wrong.err;
}

}  // namespace
