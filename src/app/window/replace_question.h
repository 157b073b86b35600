#pragma once

// Asked before a conversion would replace a PDF that exists already.

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace gui {

enum class TReplaceAnswer { Replace, Skip, ReplaceAll };

class TReplaceQuestion {
  Q_DECLARE_TR_FUNCTIONS(gui::TReplaceQuestion)

 public:
  // Asks in a modal box with "Replace", "Skip" and, when `offerReplaceAll`,
  // "Replace all". Closing the box skips.
  static TReplaceAnswer Ask(QWidget* parent, const QString& pdfPath, bool offerReplaceAll);
};

}  // namespace gui
