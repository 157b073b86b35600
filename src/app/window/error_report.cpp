/*
 * Turns errors from user actions into message boxes. RunReportingErrors wraps one action, and
 * TApplication::notify wraps every event delivery in it. An exception escaping any handler
 * therefore reaches ShowErrorReport over the active window, and the event loop keeps running.
 */
#include "app/window/error_report.h"

#include <QMessageBox>
#include <QPushButton>
#include <exception>

namespace gui {

void ShowErrorReport(QWidget* parent, const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("errorReport"));
  box.button(QMessageBox::Ok)->setText(TApplication::tr("OK"));
  box.setInformativeText(details);
  box.exec();
}

void RunReportingErrors(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    // Only std::exception carries a message, and its what() bytes are read as UTF-8.
    ShowErrorReport(parent, QString::fromUtf8(error.what()));
  } catch (...) {
    ShowErrorReport(parent, TApplication::tr("unknown error"));
  }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // If the handler throws, handled stays false, so the event counts as unhandled.
  RunReportingErrors(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace gui
