// swf2pdf-gui: the window program. It reads no command line of its own.

#include "app/convert.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"

#ifdef SWF2PDF_HAVE_FLASH
#include "flash/command_handler.h"
#endif

namespace {

#ifdef SWF2PDF_HAVE_FLASH
// Movies' FSCommands are posted from the converting thread; they are
// delivered here, on the thread of the event loop, as the relay expects.
class TCommandRelayHook {
 public:
  explicit TCommandRelayHook(QObject& loopOwner) {
    flash::TsfCommandHandler::Instance().SetWakeUp([&loopOwner] {
      QMetaObject::invokeMethod(
          &loopOwner, [] { flash::TsfCommandHandler::Instance().DeliverPending(); },
          Qt::QueuedConnection);
    });
  }
  ~TCommandRelayHook() { flash::TsfCommandHandler::Instance().SetWakeUp({}); }
  TCommandRelayHook(const TCommandRelayHook&) = delete;
  TCommandRelayHook& operator=(const TCommandRelayHook&) = delete;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  gui::TApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("swf2pdf-gui"));
#ifdef SWF2PDF_HAVE_FLASH
  TCommandRelayHook relay(application);
#endif
  gui::TForm1 form([](const std::string& swfPath, const std::string& pdfPath,
                      app::ConversionObserver* observer) {
    app::ConvertMovieToPdf(swfPath, pdfPath, observer);
  });
  form.show();
  return application.exec();
}
