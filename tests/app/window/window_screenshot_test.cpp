// The window on a real X server (Xvfb): it shows centred with its texts, and
// a picture of it is kept as a test artifact for a person to look at.

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

std::string ArtifactDir() {
  const std::string dir = std::string(SWF2PDF_BINARY_DIR) + "/test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the window program on a fresh Xvfb screen with a black root.
testsupport::ProcessResult RunOnXvfb(const std::vector<std::string>& args,
                                     const std::string& environment = "QT_SCALE_FACTOR=1") {
  std::vector<std::string> command = {
      "-a", "-s", "-screen 0 " + std::to_string(kScreenWidth) + "x" +
                      std::to_string(kScreenHeight) + "x24 -br",
      "env", environment, WINDOW_SCREENSHOT_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::RunProcess("xvfb-run", command);
}

// The smallest rectangle holding every pixel that is not the black root.
QRect PaintedArea(const QImage& screen) {
  QRect area;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

int PixelsUnlike(const QImage& screen, const QRect& rect, QRgb colour) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (screen.pixel(x, y) != colour) ++count;
    }
  }
  return count;
}

class WindowOnXServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("xvfb-run")) {
      GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no picture of the window";
    }
  }
};

// The layout is in device-independent pixels: at a scale factor of 2 Qt
// doubles every length once, and nothing here doubles it again.
TEST_F(WindowOnXServer, ShowsCentredWithItsTexts) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale factor " + std::to_string(scale));
    const std::string picture = ArtifactDir() + (scale == 1 ? "/swf2pdf-gui-window.png"
                                                             : "/swf2pdf-gui-window-scale2.png");
    std::filesystem::remove(picture);
    const auto run = RunOnXvfb({picture}, "QT_SCALE_FACTOR=" + std::to_string(scale));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    QImage screen(QString::fromStdString(picture));
    ASSERT_FALSE(screen.isNull()) << "no picture at " << picture;
    screen = screen.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(kScreenWidth, kScreenHeight));

    // No window manager runs, so the window is its client area alone.
    const QSize size(302 * scale, 70 * scale);
    const QRect window(QPoint((kScreenWidth - size.width()) / 2, (kScreenHeight - size.height()) / 2),
                       size);
    EXPECT_EQ(PaintedArea(screen), window) << run.out;

    const auto place = [&](int x, int y, int w, int h) {
      return QRect(x * scale, y * scale, w * scale, h * scale).translated(window.topLeft());
    };
    const QRgb background = screen.pixel(window.topLeft() + QPoint(2, 2));
    EXPECT_GT(qGray(background), 160) << "a light button-face background";
    // The instructions are 25 characters: a few hundred pixels of ink.
    EXPECT_GT(PixelsUnlike(screen, place(8, 8, 282, 12), background), 300 * scale * scale)
        << "the instructions are drawn";
    EXPECT_GT(PixelsUnlike(screen, place(112, 32, 75, 25), background), 100 * scale * scale)
        << "the button is drawn";
    EXPECT_EQ(PixelsUnlike(screen, place(8, 32, 100, 25), background), 0)
        << "nothing left of the button";
    std::cout << "window picture: " << picture << "\n";
  }
}

[[maybe_unused]] std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[maybe_unused]] void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The movie picked through the dialog: a corpus movie when the real
// conversion is built, any file for the stand-in.
TEST_F(WindowOnXServer, ConvertsAMoviePickedThroughTheDialog) {
  testsupport::TempDir dir;
  const std::string movie = dir.File("picked movie.swf");
#ifdef SWF2PDF_HAVE_REAL_CONVERSION
  const std::string corpusMovie = std::string(SWF2PDF_SHARED_DIR) +
                                  "/corpus/swf-reference/visual__color_transform_issue_9698/movie.swf";
  if (!std::filesystem::exists(corpusMovie)) {
    GTEST_SKIP() << "corpus movie absent: " << corpusMovie;
  }
  CopyFile(corpusMovie, movie);
#else
  std::ofstream(movie, std::ios::binary) << "FWS";
#endif
  const std::string window = ArtifactDir() + "/swf2pdf-gui-before-conversion.png";
  const std::string message = ArtifactDir() + "/swf2pdf-gui-conversion-done.png";
  std::filesystem::remove(message);

  const auto run = RunOnXvfb({window, movie, message});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("message 转换完成，让你久等了\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("icon 0\n"), std::string::npos) << "a plain message box: " << run.out;
  EXPECT_TRUE(std::filesystem::exists(message));

  const std::string pdf = dir.File("picked movie.pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf)) << "no PDF next to the movie";
#ifdef SWF2PDF_HAVE_REAL_CONVERSION
  EXPECT_EQ(ReadFile(pdf).rfind("%PDF-1.4", 0), 0u);
  if (testsupport::HaveProgram("qpdf")) {
    const auto check = testsupport::RunProcess("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  }
#endif
}

TEST_F(WindowOnXServer, DamagedMovieShowsItsErrorInsteadOfTheMessage) {
#ifndef SWF2PDF_HAVE_REAL_CONVERSION
  GTEST_SKIP() << "the real conversion is not built yet; the widget tests cover errors with a fake";
#else
  testsupport::TempDir dir;
  const std::string movie = dir.File("damaged.swf");
  // A compressed movie whose body is not zlib data.
  std::string bytes = "CWS\x0a";
  bytes += std::string("\x40\x00\x00\x00", 4);
  bytes += std::string(60, '\x5a');
  std::ofstream(movie, std::ios::binary) << bytes;
  const std::string window = ArtifactDir() + "/swf2pdf-gui-before-error.png";
  const std::string message = ArtifactDir() + "/swf2pdf-gui-error.png";

  const auto run = RunOnXvfb({window, movie, message});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("message " + movie), std::string::npos)
      << "the error names the movie: " << run.out;
  EXPECT_NE(run.out.find("icon 3\n"), std::string::npos) << "a critical box: " << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("damaged.pdf")));
#endif
}

}  // namespace
