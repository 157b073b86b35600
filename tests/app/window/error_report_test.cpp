/*
 * Checks that an exception escaping a Qt event handler, or an action run through
 * gui::RunReportingErrors, ends in a critical message box showing the exception's text, and that
 * the program carries on afterwards. Each entry in kErrorCases pairs a throwing callable with the
 * text the box should show. A TModalScript step built by AnswerError records the box's text, icon
 * and title, then accepts it. The event test sends a User event to TThrowingObject, whose handler
 * calls the case's thrower. It then checks that the handler ran once for each case.
 */
#include "app/window/error_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/app/window/modal_script.h"

namespace {

using windowtest::TModalScript;
using windowtest::TopModal;

// An object whose handler for user events raises what the test gives it.
class TThrowingObject : public QObject {
 public:
  // Set before each event and called for User events only; if it is left empty, calling it throws
  // std::bad_function_call.
  std::function<void()> raise;
  // Incremented before raise() runs, so a call that throws is still counted; the first test
  // compares it with the number of cases.
  int handled = 0;
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++handled;
    raise();
    return true;
  }
};

struct ErrorCase {
  const char* name;
  std::function<void()> raise;
  QString shown;
};

// The last case throws an int, which has no what() text, so the box is expected to show the fixed
// text "unknown error".
const ErrorCase kErrorCases[] = {
    {"runtime error", [] { throw std::runtime_error("/films/intro.swf: file not found"); },
     QStringLiteral("/films/intro.swf: file not found")},
    {"UTF-8 text", [] { throw std::invalid_argument("/影片/动画.swf: not a SWF movie"); },
     QString::fromUtf8("/影片/动画.swf: not a SWF movie")},
    {"not a std::exception", [] { throw 7; }, QStringLiteral("unknown error")},
};

// Answers the error box and keeps what it showed.
struct TSeenError {
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
};

// The step returns false while no visible message box is the top modal widget, and true once it
// has copied and accepted one; `seen` is captured by reference and must outlive the script.
std::function<bool()> AnswerError(TSeenError& seen) {
  return [&seen] {
    auto* box = TopModal<QMessageBox>();
    if (!box || !box->isVisible()) return false;
    seen = {box->text(), box->icon(), box->windowTitle()};
    box->accept();
    return true;
  };
}

TEST(DefaultErrorReport, ErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
  windowtest::OffscreenApplication();
  TThrowingObject object;
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    object.raise = c.raise;
    TSeenError seen;
    TModalScript script;
    script.Then(AnswerError(seen));
    QEvent event(QEvent::User);
    // sendEvent delivers the event synchronously, so the script must have answered the box before
    // this call returns.
    QCoreApplication::sendEvent(&object, &event);

    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(seen.text, c.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title, QStringLiteral("swf2pdf-gui"));
  }
  EXPECT_EQ(object.handled, static_cast<int>(std::size(kErrorCases)));
}

TEST(DefaultErrorReport, RunReportingErrorsShowsWhatTheActionRaised) {
  windowtest::OffscreenApplication();
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    TSeenError seen;
    TModalScript script;
    script.Then(AnswerError(seen));
    gui::RunReportingErrors(nullptr, c.raise);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(seen.text, c.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
  }

  bool ran = false;
  TModalScript quiet;
  // The quiet script only watches; any box it sees lands in Unexpected(), which must stay empty
  // for an action that succeeds.
  quiet.ThenWatchMessages();
  gui::RunReportingErrors(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(quiet.Unexpected().isEmpty()) << "an action that succeeds shows nothing";
}

}  // namespace
