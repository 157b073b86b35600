#pragma once

// The program speaks English (the language of its source texts) and
// Chinese; Qt's own dialogs follow the same choice.

#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace gui {

class TTranslations {
 public:
  // Chooses by the first of `uiLanguages` (most preferred first, as
  // QLocale::uiLanguages lists them from LANGUAGE, LC_ALL, LC_MESSAGES and
  // LANG) that the program speaks, and installs that language's
  // translations for the program's texts and Qt's; that language's locale
  // becomes the default one. A list naming neither gives English.
  explicit TTranslations(const QStringList& uiLanguages = QLocale::system().uiLanguages());
  // Removes what it installed, and puts the default locale back.
  ~TTranslations();
  TTranslations(const TTranslations&) = delete;
  TTranslations& operator=(const TTranslations&) = delete;

  QLocale::Language Language() const { return FLanguage; }

 private:
  QLocale FPreviousDefault;
  QTranslator FProgram;
  QTranslator FQt;
  QLocale::Language FLanguage = QLocale::English;
};

}  // namespace gui
