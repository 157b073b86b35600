#include "app/window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace gui {

namespace {

// Where the build puts the program's compiled translations.
const QString kProgramTranslations = QStringLiteral(":/i18n");

}  // namespace

TTranslations::TTranslations(const QStringList& uiLanguages) {
  // The default locale becomes the one the texts are in, so that Qt's
  // widgets write dates and numbers the same way.
  QLocale chosen(QLocale::English, QLocale::system().territory());
  for (const QString& name : uiLanguages) {
    const QLocale locale(name);
    if (locale.language() == QLocale::English) break;
    if (!FProgram.load(locale, QStringLiteral("swf2pdf"), QStringLiteral("_"), kProgramTranslations)) continue;
    // Qt's translations come with Qt; without them its dialogs stay English.
    (void)FQt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(&FProgram);
    if (!FQt.isEmpty()) QCoreApplication::installTranslator(&FQt);
    chosen = locale;
    break;
  }
  FLanguage = chosen.language();
  QLocale::setDefault(chosen);
}

TTranslations::~TTranslations() {
  QLocale::setDefault(FPreviousDefault);
  QCoreApplication::removeTranslator(&FQt);
  QCoreApplication::removeTranslator(&FProgram);
}

}  // namespace gui
