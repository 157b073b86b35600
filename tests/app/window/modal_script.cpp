/*
 * Creates the single offscreen application shared by all tests, on the first call from either a
 * test or the global environment's setup, and deletes it in the environment's teardown.
 * TModalScript polls its current step every 5 ms from whatever event loop is running, and moves on
 * only when the step returns true. A single-shot deadline stops the polling, records the text of a
 * message box on top and closes the modal windows.
 */
#include "tests/app/window/modal_script.h"

#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/window/error_report.h"

namespace windowtest {

namespace {

class TOffscreenEnvironment : public testing::Environment {
 public:
  void SetUp() override { OffscreenApplication(); }
  void TearDown() override {
    delete FApplication;
    FApplication = nullptr;
  }
  static QApplication* FApplication;
};

QApplication* TOffscreenEnvironment::FApplication = nullptr;

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TOffscreenEnvironment);

}  // namespace

QApplication& OffscreenApplication() {
  if (!TOffscreenEnvironment::FApplication) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv, so they are static to outlive it.
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    TOffscreenEnvironment::FApplication = new gui::TApplication(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("swf2pdf"));
    QApplication::setApplicationName(QStringLiteral("swf2pdf-gui"));
    // The tests' remembered options never touch the user's.
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  }
  return *TOffscreenEnvironment::FApplication;
}

TModalScript::TModalScript(int deadlineMs) {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start(5);
  FDeadline.setSingleShot(true);
  QObject::connect(&FDeadline, &QTimer::timeout, [this] {
    FTimedOut = true;
    FTimer.stop();
    if (auto* box = TopModal<QMessageBox>()) FUnexpected << box->text();
    // At most 16 closes, so a window that stays open cannot keep this loop going.
    for (int attempt = 0; attempt < 16; ++attempt) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) break;
      modal->close();
    }
  });
  FDeadline.start(deadlineMs);
}

TModalScript::~TModalScript() {
  FTimer.stop();
  FDeadline.stop();
}

TModalScript& TModalScript::Then(std::function<bool()> step) {
  FSteps.push_back(std::move(step));
  return *this;
}

TModalScript& TModalScript::ThenWatchMessages() {
  FWatch = true;
  return *this;
}

void TModalScript::Poll() {
  // A step that opens a modal dialog runs a nested event loop, where this timer fires again; the
  // flag stops steps from running inside each other.
  if (FPolling) return;
  FPolling = true;
  if (FNext < FSteps.size()) {
    if (FSteps[FNext]()) ++FNext;
  } else if (FWatch) {
    if (auto* box = TopModal<QMessageBox>()) {
      FUnexpected << box->text();
      box->close();
    }
  }
  FPolling = false;
}

}  // namespace windowtest
