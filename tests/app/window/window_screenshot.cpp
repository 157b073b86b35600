// Shows the main window on the X server named by DISPLAY and saves pictures
// of the screen, for a person to look at and for the screenshot test.
//
//   window_screenshot WINDOW.png
//       the idle window
//   window_screenshot WINDOW.png MOVIE.swf MESSAGE.png
//       also picks MOVIE.swf through the open dialog, converts it and saves
//       the screen with the message that follows; answers the message and
//       prints its text
//
// The conversion is the real one when the program is built with it, and
// otherwise a stand-in that writes a one-line file.

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/window/error_report.h"
#include "app/window/form1.h"

#ifdef SWF2PDF_HAVE_REAL_CONVERSION
#include "app/convert.h"
#endif

namespace {

void Convert(const std::string& swfPath, const std::string& pdfPath,
             app::ConversionObserver* observer) {
#ifdef SWF2PDF_HAVE_REAL_CONVERSION
  app::ConvertMovieToPdf(swfPath, pdfPath, observer);
#else
  (void)swfPath;
  observer->FrameDone(1, 1);
  std::ofstream(pdfPath) << "stand-in for " << swfPath << "\n";
#endif
}

bool SaveScreen(const QWidget& window, const char* path) {
  return window.screen()->grabWindow(0).save(QString::fromLocal8Bit(path), "PNG");
}

// Processes events until `ready` holds or five seconds have passed.
template <class Condition>
bool WaitFor(Condition ready) {
  for (int round = 0; round < 500 && !ready(); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  return ready();
}

// Lets the X server and the window finish drawing before a grab.
void Settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: window_screenshot WINDOW.png [MOVIE.swf MESSAGE.png]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  gui::TApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("swf2pdf-gui"));
  gui::TForm1 form(Convert);
  form.show();
  if (!WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); })) {
    std::fprintf(stderr, "window_screenshot: the window never showed\n");
    return 1;
  }
  Settle();
  std::printf("window %d %d %d %d\n", form.x(), form.y(), form.width(), form.height());
  if (!SaveScreen(form, argv[1])) {
    std::fprintf(stderr, "window_screenshot: cannot save %s\n", argv[1]);
    return 1;
  }
  if (argc == 2) return 0;

  const QString movie = QString::fromLocal8Bit(argv[2]);
  const char* messagePicture = argv[3];
  int status = 1;
  // The dialog and the message box are modal: answer them from timers while
  // the click waits in them.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
      // As a user types the name and presses Open.
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(movie);
      } else {
        dialog->selectFile(movie);
      }
      static_cast<QDialog*>(dialog)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
      driver.stop();
      Settle();
      std::printf("message %s\n", box->text().toUtf8().constData());
      std::printf("icon %d\n", static_cast<int>(box->icon()));
      status = SaveScreen(form, messagePicture) ? 0 : 1;
      box->button(QMessageBox::Ok)->click();
    }
  });
  driver.start(20);
  QTimer::singleShot(120000, [&] {
    std::fprintf(stderr, "window_screenshot: no message within two minutes\n");
    std::fflush(nullptr);
    std::_Exit(1);
  });
  form.btn1->click();
  std::fflush(stdout);
  return status;
}
