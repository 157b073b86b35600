/*
 * Tests how window options are loaded from and saved to settings, how unusable stored values fall
 * back to defaults, and how the options dialog shows and returns them. Each fixture has its own
 * temporary directory and INI file, and builds the shared offscreen application before any widget.
 * Dialog tests find widgets by object name, change them and read the result back through
 * Options(). The folder test answers the blocking file picker with a TModalScript.
 */
#include "app/window/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "tests/app/window/modal_script.h"
#include "tests/support/process.h"

namespace {

using gui::TWindowOptions;

class OptionsTest : public testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before its file name is handed to
  // settings.
  OptionsTest() : settings(QString::fromStdString(dir.File("options.conf")), QSettings::IniFormat) {
    windowtest::OffscreenApplication();
  }
  testsupport::TempDir dir;
  QSettings settings;
};

TEST_F(OptionsTest, NothingRememberedGivesTheConversionsDefaults) {
  const TWindowOptions options = gui::LoadOptions(settings);
  const app::ConversionOptions defaults;
  EXPECT_EQ(options.conversion.jpegQuality, defaults.jpegQuality);
  EXPECT_EQ(options.conversion.pageSize, defaults.pageSize);
  EXPECT_EQ(options.conversion.textLayer, defaults.textLayer);
  EXPECT_EQ(options.conversion.vector, defaults.vector);
  EXPECT_TRUE(options.outputFolder.isEmpty());
}

TEST_F(OptionsTest, SavedOptionsComeBack) {
  // Every page size choice makes one round trip through the file.
  for (const gui::TPageSizeChoice& choice : gui::kPageSizeChoices) {
    SCOPED_TRACE(choice.key);
    TWindowOptions options;
    options.conversion.jpegQuality = 33;
    options.conversion.pageSize = choice.size;
    options.conversion.textLayer = false;
    options.conversion.vector = true;
    options.outputFolder = "/srv/pdfs";
    gui::SaveOptions(settings, options);

    // A fresh QSettings on the same file name, so the values are read back rather than taken from
    // the object that wrote them.
    QSettings again(settings.fileName(), QSettings::IniFormat);
    const TWindowOptions loaded = gui::LoadOptions(again);
    EXPECT_EQ(loaded.conversion.jpegQuality, 33);
    EXPECT_EQ(loaded.conversion.pageSize, choice.size);
    EXPECT_FALSE(loaded.conversion.textLayer);
    EXPECT_TRUE(loaded.conversion.vector);
    EXPECT_EQ(loaded.outputFolder, "/srv/pdfs");
  }
}

TEST_F(OptionsTest, NonsenseInTheSettingsKeepsTheDefaults) {
  struct Case {
    const char* quality;
    const char* pageSize;
  };
  // Each quality is outside 1 to 100 or not a number, paired with a page size; in every case both
  // loaded values must be the defaults 90 and kDouble.
  for (const Case c : {Case{"0", "A5"}, Case{"101", ""}, Case{"high", "Double"}, Case{"-5", "42"}}) {
    SCOPED_TRACE(std::string(c.quality) + " " + c.pageSize);
    settings.setValue("conversion/jpegQuality", c.quality);
    settings.setValue("conversion/pageSize", c.pageSize);
    const TWindowOptions loaded = gui::LoadOptions(settings);
    EXPECT_EQ(loaded.conversion.jpegQuality, 90);
    EXPECT_EQ(loaded.conversion.pageSize, app::PageSize::kDouble);
  }
}

TEST_F(OptionsTest, DialogShowsAndReturnsTheChoices) {
  TWindowOptions options;
  options.conversion.jpegQuality = 70;
  options.conversion.pageSize = app::PageSize::kLetter;
  options.outputFolder = "/tmp/out";
  gui::TOptionsDialog dialog(options, nullptr);

  auto* quality = dialog.findChild<QSpinBox*>("jpegQuality");
  auto* pageSize = dialog.findChild<QComboBox*>("pageSize");
  auto* folder = dialog.findChild<QLineEdit*>("outputFolder");
  ASSERT_TRUE(quality && pageSize && folder);
  EXPECT_EQ(quality->value(), 70);
  EXPECT_EQ(quality->minimum(), 1);
  EXPECT_EQ(quality->maximum(), 100);
  // Four page sizes; index 1 is chosen below and must come back as kStage.
  EXPECT_EQ(pageSize->count(), 4);
  EXPECT_EQ(pageSize->currentText(), "Letter, the frame fitted");
  EXPECT_EQ(folder->text(), "/tmp/out");
  EXPECT_EQ(folder->placeholderText(), "next to each movie");
  // The switches the conversion honours: the text layer, on by default,
  // and vector pages, off by default.
  const QList<QCheckBox*> switches = dialog.findChildren<QCheckBox*>();
  // The indexes below assume textLayer is the first check box found and vector the second.
  ASSERT_EQ(switches.size(), 2);
  EXPECT_EQ(switches[0]->objectName(), "textLayer");
  EXPECT_EQ(switches[0]->text(), "Searchable text layer");
  EXPECT_TRUE(switches[0]->isChecked()) << "on by default";
  EXPECT_EQ(switches[1]->objectName(), "vector");
  EXPECT_EQ(switches[1]->text(), "Vector pages");
  EXPECT_FALSE(switches[1]->isChecked()) << "off by default";
  switches[1]->setChecked(true);

  quality->setValue(100);
  pageSize->setCurrentIndex(1);
  // A folder of spaces alone must come back empty, the same as no folder.
  folder->setText("  ");
  const TWindowOptions chosen = dialog.Options();
  EXPECT_EQ(chosen.conversion.jpegQuality, 100);
  EXPECT_EQ(chosen.conversion.pageSize, app::PageSize::kStage);
  EXPECT_TRUE(chosen.conversion.vector);
  EXPECT_TRUE(chosen.outputFolder.isEmpty()) << "blank means next to each movie";
}

TEST_F(OptionsTest, SwitchesAreOneLineEach) {
  // Each switch pairs its label, the ConversionOptions member it reads and writes, and the object
  // name the test finds it by.
  const std::vector<gui::TSwitchOption> switches = {
      {"Searchable text layer", &app::ConversionOptions::textLayer, "textLayer"},
      {"Vector pages", &app::ConversionOptions::vector, "vector"},
  };
  TWindowOptions options;
  options.conversion.textLayer = true;
  options.conversion.vector = false;
  gui::TOptionsDialog dialog(options, nullptr, switches);
  auto* textLayer = dialog.findChild<QCheckBox*>("textLayer");
  auto* vector = dialog.findChild<QCheckBox*>("vector");
  ASSERT_TRUE(textLayer && vector);
  EXPECT_EQ(textLayer->text(), "Searchable text layer");
  EXPECT_TRUE(textLayer->isChecked());
  EXPECT_FALSE(vector->isChecked());

  textLayer->setChecked(false);
  vector->setChecked(true);
  const TWindowOptions chosen = dialog.Options();
  EXPECT_FALSE(chosen.conversion.textLayer);
  EXPECT_TRUE(chosen.conversion.vector);
}

TEST_F(OptionsTest, ChooseButtonPicksTheFolder) {
  gui::TOptionsDialog dialog(TWindowOptions{}, nullptr);
  windowtest::TModalScript script;
  script.Then([&] {
    auto* picker = windowtest::TopModal<QFileDialog>();
    // Returning false keeps the script on this step until the picker exists and is shown.
    if (!picker || !picker->isVisible()) return false;
    EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
    picker->setDirectory(QString::fromStdString(dir.path()));
    picker->selectFile(QString::fromStdString(dir.path()));
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
  dialog.show();
  // The test expects click() to return only after the picker has closed, so the step runs from
  // inside it; Finished then tells whether the step ran before the deadline.
  dialog.findChild<QPushButton*>("chooseFolder")->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(dialog.Options().outputFolder, QString::fromStdString(dir.path()));
}

}  // namespace
