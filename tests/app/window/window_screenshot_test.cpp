// The window on a real X server (Xvfb): it shows centred with its texts, and
// a picture of it is kept as a test artifact for a person to look at.

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <filesystem>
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

testsupport::ProcessResult RunOnXvfb(const std::vector<std::string>& args) {
  std::vector<std::string> command = {
      "-a", "-s", "-screen 0 " + std::to_string(kScreenWidth) + "x" +
                      std::to_string(kScreenHeight) + "x24 -br",
      WINDOW_SCREENSHOT_PATH};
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

TEST_F(WindowOnXServer, ShowsCentredWithItsTexts) {
  const std::string picture = ArtifactDir() + "/swf2pdf-gui-window.png";
  std::filesystem::remove(picture);
  const auto run = RunOnXvfb({picture});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  QImage screen(QString::fromStdString(picture));
  ASSERT_FALSE(screen.isNull()) << "no picture at " << picture;
  screen = screen.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), QSize(kScreenWidth, kScreenHeight));

  // No window manager runs, so the window is its client area alone.
  const QRect window((kScreenWidth - 302) / 2, (kScreenHeight - 70) / 2, 302, 70);
  EXPECT_EQ(PaintedArea(screen), window) << run.out;

  const QRgb background = screen.pixel(window.topLeft() + QPoint(2, 2));
  EXPECT_GT(qGray(background), 160) << "a light button-face background";
  const QRect label = QRect(8, 8, 282, 12).translated(window.topLeft());
  const QRect button = QRect(112, 32, 75, 25).translated(window.topLeft());
  // The instructions are 25 characters: a few hundred pixels of ink.
  EXPECT_GT(PixelsUnlike(screen, label, background), 300) << "the instructions are drawn";
  EXPECT_GT(PixelsUnlike(screen, button, background), 100) << "the button is drawn";
  const QRect gap(window.left() + 8, window.top() + 32, 100, 25);
  EXPECT_EQ(PixelsUnlike(screen, gap, background), 0) << "nothing left of the button";
  std::cout << "window picture: " << picture << "\n";
}

}  // namespace
