/*
 * Maps the window's options to and from QSettings under fixed keys. LoadOptions starts from the
 * defaults of TWindowOptions and takes each stored value only when it is usable. SaveOptions
 * writes every option back and syncs at once.
 */
#include "app/window/options.h"

#include <QSettings>

namespace gui {

namespace {

const QString kJpegQualityKey = QStringLiteral("conversion/jpegQuality");
const QString kPageSizeKey = QStringLiteral("conversion/pageSize");
const QString kTextLayerKey = QStringLiteral("conversion/textLayer");
const QString kVectorKey = QStringLiteral("conversion/vector");
const QString kOutputFolderKey = QStringLiteral("output/folder");


}  // namespace

// The key is the name stored in the settings. The label is only marked for translation here;
// PageSizeLabel translates it when it is shown.
const TPageSizeChoice kPageSizeChoices[4] = {
    {app::PageSize::kDouble, "double", QT_TRANSLATE_NOOP("gui::TPageSizeChoice", "Twice the stage")},
    {app::PageSize::kStage, "stage", QT_TRANSLATE_NOOP("gui::TPageSizeChoice", "The stage's size")},
    {app::PageSize::kA4, "a4", QT_TRANSLATE_NOOP("gui::TPageSizeChoice", "A4, the frame fitted")},
    {app::PageSize::kLetter, "letter", QT_TRANSLATE_NOOP("gui::TPageSizeChoice", "Letter, the frame fitted")},
};

QString PageSizeLabel(const TPageSizeChoice& choice) {
  return QCoreApplication::translate("gui::TPageSizeChoice", choice.label);
}

TWindowOptions LoadOptions(const QSettings& settings) {
  TWindowOptions options;
  app::ConversionOptions& conversion = options.conversion;

  bool isNumber = false;
  const int quality = settings.value(kJpegQualityKey).toInt(&isNumber);
  // Example: a stored 0, 150 or a word keeps the default quality; a stored 75 is taken.
  if (isNumber && quality >= kLowestJpegQuality && quality <= kHighestJpegQuality) conversion.jpegQuality = quality;

  const QString pageSize = settings.value(kPageSizeKey).toString();
  for (const TPageSizeChoice& choice : kPageSizeChoices) {
    // A page size that is unknown or missing matches no key and keeps the default.
    if (pageSize == QLatin1String(choice.key)) conversion.pageSize = choice.size;
  }

  // The current default is passed as the fallback, so a missing key keeps it.
  conversion.textLayer = settings.value(kTextLayerKey, conversion.textLayer).toBool();
  conversion.vector = settings.value(kVectorKey, conversion.vector).toBool();
  // A missing folder reads as empty, which means each PDF goes next to its movie.
  options.outputFolder = settings.value(kOutputFolderKey).toString();
  return options;
}

void SaveOptions(QSettings& settings, const TWindowOptions& options) {
  const app::ConversionOptions& conversion = options.conversion;
  settings.setValue(kJpegQualityKey, conversion.jpegQuality);
  for (const TPageSizeChoice& choice : kPageSizeChoices) {
    if (choice.size == conversion.pageSize) settings.setValue(kPageSizeKey, QLatin1String(choice.key));
  }
  settings.setValue(kTextLayerKey, conversion.textLayer);
  settings.setValue(kVectorKey, conversion.vector);
  settings.setValue(kOutputFolderKey, options.outputFolder);
  settings.sync();
}

}  // namespace gui
