#pragma once

// The program's default error report: whatever error ends an action of the
// user is shown as its text in a critical message box, and the program goes on.

#include <QApplication>
#include <QString>
#include <functional>

class QWidget;

namespace gui {

// Shows `text` in a modal critical message box with one OK button, titled
// with the application's display name; `details`, when given, below it.
void ShowErrorReport(QWidget* parent, const QString& text, const QString& details = {});

// Runs `action`; an error it raises is shown by ShowErrorReport instead of
// travelling through the toolkit, which cannot pass errors on.
void RunReportingErrors(QWidget* parent, const std::function<void()>& action);

// The application object: an error that escapes an event handler is shown by
// ShowErrorReport over the active window instead of ending the program.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace gui
