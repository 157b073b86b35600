#pragma once

// Drives modal dialogs from the event loop while the code under test waits
// inside them, and gives the tests one offscreen application object.

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace windowtest {

// The offscreen application every widget test runs in: the program's own
// application object, with its default error report. Its settings live in
// a temporary folder.
QApplication& OffscreenApplication();

// The modal window on top, if it is a T.
template <class T>
T* TopModal() {
  return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Steps polled from the event loop every few milliseconds, one after the
// other: a step is done when it returns true. When the deadline passes, the
// script closes every modal window so that the test cannot hang, and counts
// as unfinished. Steps must not wait in a loop of their own.
class TModalScript {
 public:
  explicit TModalScript(int deadlineMs = 20000);
  ~TModalScript();

  TModalScript& Then(std::function<bool()> step);
  // After the steps, record and close every message box that shows up.
  TModalScript& ThenWatchMessages();

  bool Finished() const { return FNext == FSteps.size(); }
  bool TimedOut() const { return FTimedOut; }
  // Texts of the message boxes that appeared while watching, or that were
  // open when the deadline passed.
  const QStringList& Unexpected() const { return FUnexpected; }

 private:
  void Poll();

  std::vector<std::function<bool()>> FSteps;
  std::size_t FNext = 0;
  bool FWatch = false;
  bool FTimedOut = false;
  bool FPolling = false;
  QStringList FUnexpected;
  QTimer FTimer;
  QTimer FDeadline;
};

}  // namespace windowtest
