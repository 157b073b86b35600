/*
 * Reads the window program's command line with Qt's parser: help, version and any number of movie
 * paths, which are handed back as typed, without checking them.
 */
#include "app/window/command_line.h"

#include <QCommandLineParser>

namespace gui {

QStringList TCommandLine::MoviesToConvert(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(tr("Turns Flash movies (SWF) into PDF documents with one page per frame."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("movies"), tr("Movies to convert when the window opens."),
                               QStringLiteral("[MOVIE.swf...]"));
  // process() itself prints and exits for --help, --version and unknown options, so it returns
  // only for a plain run.
  parser.process(application);
  return parser.positionalArguments();
}

}  // namespace gui
