// A Qt generic plugin that drives the real window program for the tests on
// a real X server. Qt loads it into swf2pdf-gui when started with
//   QT_PLUGIN_PATH=<dir holding generic/> QT_QPA_GENERIC_PLUGINS=swf2pdfdriver:SCRIPT
// and it plays SCRIPT, one step a line, fields separated by tabs, printing
// what it sees on stdout:
//
//   window            wait for the main window; print its place and texts
//   shot PNG          save the screen
//   pick FILE...      answer the open dialog with the files
//   drop FILE...      drop the files on the main window
//   options KEY VALUE...  set the options dialog's fields (jpegQuality,
//                     pageSize by index, outputFolder) and accept it
//   question BUTTON   answer the replace question with the button named so
//   cancel-at TEXT    once the progress shows TEXT and a frame, cancel
//   message           wait for the message after a conversion; print it
//   error             wait for an error report; print it and answer it
//   click BUTTON      press the button named so in the window on top
//   wait-file FILE [LINES]  wait until the file has that many lines (1)
//   quit              close the main window
//
// A step that cannot be done within a minute ends the program with status 3
// after printing what was on the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kPollMs = 20;
constexpr int kStepTimeoutMs = 60000;
// Polls a condition must hold before a picture is taken, so that the X
// server has drawn what the widgets painted.
constexpr int kSettlePolls = 15;

void Print(const QString& line) {
  QString flat = line;
  flat.replace(QLatin1Char('\n'), QStringLiteral(" | "));
  std::fputs(flat.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QWidget* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("Form1") && widget->isVisible()) return widget;
  }
  return nullptr;
}

template <class T>
T* VisibleModal(const char* objectName = nullptr) {
  auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
  if (!widget || !widget->isVisible()) return nullptr;
  if (objectName && widget->objectName() != QLatin1String(objectName)) return nullptr;
  return widget;
}

// Presses a button after the current event has been handled, so that the
// driver never waits inside a modal loop the press opens.
void PressLater(QAbstractButton* button) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }

QString Buttons(const QWidget& window) {
  QStringList names;
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->objectName().isEmpty()) continue;
    names << button->objectName() + QLatin1Char('=') + button->text() +
                 (button->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
  }
  return names.join(QStringLiteral(", "));
}

class TDriver : public QObject {
 public:
  explicit TDriver(const QString& scriptPath) {
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
      Print(QStringLiteral("driver: cannot read ") + scriptPath);
      std::_Exit(3);
    }
    QTextStream in(&script);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      if (!line.trimmed().isEmpty()) FSteps << line.split(QLatin1Char('\t'));
    }
    connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
    FTimer.start(kPollMs);
  }

 private:
  void Poll();
  bool Step(const QStringList& step);
  bool Settled(bool ready);
  [[noreturn]] void TimedOut(const QStringList& step);

  QList<QStringList> FSteps;
  int FNext = 0;
  int FPollsInStep = 0;
  int FSettledPolls = 0;
  bool FPolling = false;
  QTimer FTimer;
};

void TDriver::Poll() {
  if (FPolling || FNext >= FSteps.size()) return;
  FPolling = true;
  const QStringList& step = FSteps[FNext];
  if (Step(step)) {
    ++FNext;
    FPollsInStep = 0;
    FSettledPolls = 0;
  } else if (++FPollsInStep * kPollMs > kStepTimeoutMs) {
    TimedOut(step);
  }
  FPolling = false;
}

bool TDriver::Settled(bool ready) {
  FSettledPolls = ready ? FSettledPolls + 1 : 0;
  return FSettledPolls >= kSettlePolls;
}

void TDriver::TimedOut(const QStringList& step) {
  Print(QStringLiteral("driver: timed out in step ") + step.join(QLatin1Char(' ')));
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    Print(QStringLiteral("driver: on screen ") + widget->metaObject()->className() + QLatin1Char(' ') +
          widget->objectName() + QStringLiteral(" \"") + widget->windowTitle() + QStringLiteral("\" ") +
          Buttons(*widget));
    if (auto* box = qobject_cast<QMessageBox*>(widget)) Print(QStringLiteral("driver: box ") + box->text());
    if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
      Print(QStringLiteral("driver: progress ") + progress->labelText());
    }
  }
  std::_Exit(3);
}

bool TDriver::Step(const QStringList& step) {
  const QString& command = step.front();
  const QStringList args = step.mid(1);

  if (command == QLatin1String("window")) {
    QWidget* window = MainWindow();
    if (!Settled(window && window->windowHandle() && window->windowHandle()->isExposed())) return false;
    Print(QStringLiteral("window %1 %2 %3 %4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height()));
    Print(QStringLiteral("title ") + window->windowTitle());
    Print(QStringLiteral("label ") + window->findChild<QLabel*>(QStringLiteral("lbl1"))->text());
    Print(QStringLiteral("buttons ") + Buttons(*window));
    return true;
  }
  if (command == QLatin1String("shot")) {
    if (!Settled(true)) return false;
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(args.value(0), "PNG");
    Print(QStringLiteral("shot ") + (saved ? QStringLiteral("saved") : QStringLiteral("failed")));
    return true;
  }
  if (command == QLatin1String("pick")) {
    auto* dialog = VisibleModal<QFileDialog>();
    if (!dialog) return false;
    Print(QStringLiteral("dialog ") + dialog->windowTitle() + QStringLiteral(" filters ") +
          dialog->nameFilters().join(QStringLiteral(";")));
    QStringList quoted;
    for (const QString& file : args) quoted << QLatin1Char('"') + file + QLatin1Char('"');
    // As a user types the names and presses Open.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
  }
  if (command == QLatin1String("drop")) {
    QWidget* window = MainWindow();
    if (!window) return false;
    QList<QUrl> urls;
    for (const QString& file : args) urls << QUrl::fromLocalFile(file);
    auto* data = new QMimeData;
    data->setUrls(urls);
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted()) QCoreApplication::sendEvent(window, &drop);
    Print(QStringLiteral("drop ") + (enter.isAccepted() && drop.isAccepted() ? QStringLiteral("accepted")
                                                                              : QStringLiteral("refused")));
    delete data;
    return true;
  }
  if (command == QLatin1String("options")) {
    QWidget* window = MainWindow();
    if (!window) return false;
    auto* dialog = VisibleModal<QDialog>("optionsDialog");
    if (!dialog) {
      if (FPollsInStep == 0) PressLater(window->findChild<QPushButton*>(QStringLiteral("btnOptions")));
      return false;
    }
    for (int i = 0; i + 1 < args.size(); i += 2) {
      const QString& value = args[i + 1];
      if (auto* spin = dialog->findChild<QSpinBox*>(args[i])) spin->setValue(value.toInt());
      if (auto* combo = dialog->findChild<QComboBox*>(args[i])) combo->setCurrentIndex(value.toInt());
      if (auto* edit = dialog->findChild<QLineEdit*>(args[i])) edit->setText(value);
    }
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
  }
  if (command == QLatin1String("question")) {
    auto* box = VisibleModal<QMessageBox>("replaceQuestion");
    if (!box) return false;
    Print(QStringLiteral("question ") + box->text());
    Print(QStringLiteral("buttons ") + Buttons(*box));
    PressLater(box->findChild<QAbstractButton*>(args.value(0)));
    return true;
  }
  if (command == QLatin1String("cancel-at")) {
    auto* progress = VisibleModal<QProgressDialog>("progress");
    if (!progress || !progress->labelText().contains(args.value(0)) || progress->value() < 1) return false;
    Print(QStringLiteral("progress ") + progress->labelText());
    PressLater(progress->findChild<QPushButton*>());
    return true;
  }
  if (command == QLatin1String("message")) {
    auto* message = VisibleModal<QDialog>("doneMessage");
    if (!Settled(message != nullptr)) return false;
    Print(QStringLiteral("message ") + message->findChild<QLabel*>(QStringLiteral("message"))->text());
    const auto* rows = message->findChild<QListWidget*>(QStringLiteral("movies"));
    for (int i = 0; i < rows->count(); ++i) Print(QStringLiteral("row ") + rows->item(i)->text());
    Print(QStringLiteral("buttons ") + Buttons(*message));
    return true;
  }
  if (command == QLatin1String("error")) {
    auto* box = VisibleModal<QMessageBox>("errorReport");
    if (!Settled(box != nullptr)) return false;
    Print(QStringLiteral("error ") + box->text());
    Print(QStringLiteral("details ") + box->informativeText());
    PressLater(box->button(QMessageBox::Ok));
    return true;
  }
  if (command == QLatin1String("click")) {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = MainWindow();
    auto* button = top ? top->findChild<QAbstractButton*>(args.value(0)) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    PressLater(button);
    return true;
  }
  if (command == QLatin1String("wait-file")) {
    QFile file(args.value(0));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().count('\n') >= qMax(1, args.value(1).toInt());
  }
  if (command == QLatin1String("quit")) {
    if (QWidget* window = MainWindow()) QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    return true;
  }
  Print(QStringLiteral("driver: unknown step ") + command);
  std::_Exit(3);
}

}  // namespace

class TWindowDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_driver.json")

 public:
  QObject* create(const QString& key, const QString& scriptPath) override {
    if (key.compare(QLatin1String("swf2pdfdriver"), Qt::CaseInsensitive) != 0) return nullptr;
    return new TDriver(scriptPath);
  }
};

#include "window_driver.moc"
