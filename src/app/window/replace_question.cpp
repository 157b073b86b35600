/*
 * Asks in a modal question box whether to replace one existing PDF, and maps the button that was
 * pressed to a TReplaceAnswer.
 */
#include "app/window/replace_question.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace gui {

TReplaceAnswer TReplaceQuestion::Ask(QWidget* parent, const QString& pdfPath, bool offerReplaceAll) {
  QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                  tr("%1 exists already. Replace it?").arg(QDir::toNativeSeparators(pdfPath)), QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("replaceQuestion"));
  QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
  replace->setObjectName(QStringLiteral("replace"));
  QPushButton* replaceAll = nullptr;
  if (offerReplaceAll) {
    replaceAll = box.addButton(tr("Replace all"), QMessageBox::YesRole);
    replaceAll->setObjectName(QStringLiteral("replaceAll"));
  }
  QPushButton* skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
  skip->setObjectName(QStringLiteral("skip"));
  // Enter chooses Replace, which answers for this one file only.
  box.setDefaultButton(replace);
  // Escape, and closing the box, count as Skip.
  box.setEscapeButton(skip);
  box.exec();

  if (box.clickedButton() == replace) return TReplaceAnswer::Replace;
  if (replaceAll && box.clickedButton() == replaceAll) return TReplaceAnswer::ReplaceAll;
  // Anything other than the two replace buttons falls back to Skip.
  return TReplaceAnswer::Skip;
}

}  // namespace gui
