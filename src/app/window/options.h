#pragma once

// The window's choices about its conversions, remembered between runs.

#include <QCoreApplication>
#include <QString>
#include <string>

#include "app/convert.h"

class QSettings;

namespace gui {

// The JPEG qualities a conversion accepts.
constexpr int kLowestJpegQuality = 1;
constexpr int kHighestJpegQuality = 100;

struct TWindowOptions {
  app::ConversionOptions conversion;
  QString outputFolder;  // empty: each PDF goes next to its movie
};

// The remembered choices; a value that is missing or makes no sense keeps
// its default.
TWindowOptions LoadOptions(const QSettings& settings);
void SaveOptions(QSettings& settings, const TWindowOptions& options);

// The page sizes the window offers, in the order it lists them, with the
// names they are remembered by.
struct TPageSizeChoice {
  app::PageSize size;
  const char* key;
  const char* label;  // translated in the context of TPageSizeChoice
};
extern const TPageSizeChoice kPageSizeChoices[4];

// The translated name of a page size choice.
QString PageSizeLabel(const TPageSizeChoice& choice);

}  // namespace gui
