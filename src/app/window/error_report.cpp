#include "app/window/error_report.h"

#include <QMessageBox>
#include <exception>

namespace gui {

void ShowErrorReport(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}

void RunReportingErrors(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    ShowErrorReport(parent, QString::fromUtf8(error.what()));
  } catch (...) {
    ShowErrorReport(parent, QStringLiteral("unknown error"));
  }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunReportingErrors(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace gui
