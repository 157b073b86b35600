// swf2pdf-gui: the window program. It reads no command line of its own.

#include "app/convert.h"
#include "app/window/error_report.h"
#include "app/window/form1.h"

int main(int argc, char** argv) {
  gui::TApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("swf2pdf-gui"));
  gui::TForm1 form([](const std::string& swfPath, const std::string& pdfPath,
                      app::ConversionObserver* observer) {
    app::ConvertMovieToPdf(swfPath, pdfPath, observer);
  });
  form.show();
  return application.exec();
}
