#pragma once

// The window program's command line: swf2pdf-gui [MOVIE.swf...].

#include <QCoreApplication>
#include <QStringList>

namespace gui {

class TCommandLine {
  Q_DECLARE_TR_FUNCTIONS(gui::TCommandLine)

 public:
  // The movies named on the application's command line. --help and
  // --version answer and end the program, as does an option it does not
  // know (with status 1).
  static QStringList MoviesToConvert(const QCoreApplication& application);
};

}  // namespace gui
