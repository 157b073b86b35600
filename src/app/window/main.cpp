// swf2pdf-gui [MOVIE.swf...]: the window program. Movies named on its
// command line (the desktop entry passes the files opened with it) are
// converted once the window shows.

#include "app/command_relay.h"
#include "app/convert.h"
#include "app/window/command_line.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/translations.h"

namespace {

// Movies' commands are posted from the converting thread; they are
// delivered here, on the thread of the event loop, as the player expects.
class TMovieCommandRelay {
 public:
  explicit TMovieCommandRelay(QObject& loopOwner) {
    app::SetMovieCommandWakeUp([&loopOwner] {
      QMetaObject::invokeMethod(&loopOwner, [] { app::DeliverMovieCommands(); }, Qt::QueuedConnection);
    });
  }
  ~TMovieCommandRelay() { app::SetMovieCommandWakeUp({}); }
  TMovieCommandRelay(const TMovieCommandRelay&) = delete;
  TMovieCommandRelay& operator=(const TMovieCommandRelay&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  gui::TApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("swf2pdf"));
  QApplication::setApplicationName(QStringLiteral("swf2pdf-gui"));
  QApplication::setApplicationVersion(QStringLiteral(SWF2PDF_VERSION));
  const gui::TTranslations translations;
  const QStringList movies = gui::TCommandLine::MoviesToConvert(application);
  TMovieCommandRelay relay(application);

  gui::TForm1 form([](const std::string& swfPath, const std::string& pdfPath, const app::ConversionOptions& options,
                      app::ConversionObserver* observer) {
    return app::ConvertMovieToPdf(swfPath, pdfPath, options, observer);
  });
  // Dialogs and messages carry the window's caption.
  QApplication::setApplicationDisplayName(form.windowTitle());
  form.show();
  form.ConvertLater(movies);
  return application.exec();
}
