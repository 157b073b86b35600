/*
 * Checks that TTranslations chooses the first listed language the program has texts for, with
 * English otherwise. While it lives, both QCoreApplication::translate and the default locale
 * follow it, and so does Qt's own file dialog.
 */
#include "app/window/translations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include "tests/app/window/modal_script.h"

namespace {

TEST(Translations, TheFirstLanguageTheProgramSpeaksIsChosen) {
  windowtest::OffscreenApplication();
  struct Case {
    QStringList languages;
    QLocale::Language language;
  };
  const Case cases[] = {
      {{"zh-CN", "zh-Hans-CN", "zh"}, QLocale::Chinese},
      {{"zh-TW", "zh-Hant-TW"}, QLocale::Chinese},
      {{"en-US", "en-Latn-US", "en"}, QLocale::English},
      {{"fr-FR", "fr"}, QLocale::English},
      {{"fr", "zh-CN"}, QLocale::Chinese},
      {{"en-GB", "zh-CN"}, QLocale::English},
      {{"C"}, QLocale::English},
      {{}, QLocale::English},
  };
  // The default locale before any translation, which each object must restore when destroyed.
  const QLocale before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.join(",").toStdString());
    {
      const gui::TTranslations translations(c.languages);
      EXPECT_EQ(translations.Language(), c.language);
      EXPECT_EQ(QLocale().language(), c.language) << "the default locale follows";
      const QString convert = QCoreApplication::translate("gui::TForm1", "Convert");
      EXPECT_EQ(convert, c.language == QLocale::Chinese ? QString::fromUtf8("转    换") : QString("Convert"));
    }
    EXPECT_EQ(QCoreApplication::translate("gui::TForm1", "Convert"), "Convert") << "removed again";
    EXPECT_EQ(QLocale(), before);
  }
}

// Qt's own dialogs speak the same language as the program, where Qt's
// translations are installed (package qt6-translations-l10n).
TEST(Translations, QtsOwnDialogsFollow) {
  windowtest::OffscreenApplication();
  const gui::TTranslations translations({"zh-CN"});
  QFileDialog dialog;
  // Qt's own widget dialog, not the platform's, so its labels can be found by name.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(lookIn, nullptr);
  // An untranslated label means Qt's translations are missing, which skips rather than fails.
  if (lookIn->text() == "Look in:") {
    GTEST_SKIP() << "Qt's translations are not installed (scripts/setup.sh installs qt6-translations-l10n)";
  }
  EXPECT_EQ(lookIn->text(), QString::fromUtf8("查找范围："));
}

}  // namespace
