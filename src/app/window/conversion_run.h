#pragma once

// One conversion on a worker thread while the user interface goes on: a modal
// progress dialog shows the frames done and offers to cancel.

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "app/convert.h"

class QWidget;

namespace gui {

// Turns the movie at swfPath into a PDF at pdfPath (UTF-8 paths), telling the
// observer about frames and stopping with app::ConversionCancelled when it asks.
using TMovieConverter = std::function<void(const std::string& swfPath, const std::string& pdfPath,
                                           app::ConversionObserver* observer)>;

class TConversionRun : public QObject {
  Q_OBJECT

 public:
  enum class TOutcome { Running, Finished, Cancelled, Failed };

  TConversionRun(TMovieConverter convert, std::string swfPath, std::string pdfPath,
                 QWidget* parent);
  // Asks a conversion still running to stop and waits for its thread.
  ~TConversionRun() override;
  TConversionRun(const TConversionRun&) = delete;
  TConversionRun& operator=(const TConversionRun&) = delete;

  // Starts the worker, shows the progress dialog and processes events until
  // the worker has ended; then hides the dialog.
  void Exec();
  // Asks the worker to stop before its next frame.
  void RequestCancel();

  TOutcome Outcome() const { return FOutcome; }
  // The error that ended a failed conversion.
  std::exception_ptr Error() const { return FError; }
  QProgressDialog* Progress() const { return FProgress; }

 private:
  class TObserver;

  void Work();
  void ShowProgress();
  void WorkerEnded();

  TMovieConverter FConvert;
  std::string FSwfPath;
  std::string FPdfPath;
  QPointer<QProgressDialog> FProgress;
  QEventLoop FLoop;
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  std::atomic<int> FDone{0};
  std::atomic<int> FTotal{0};
  // Set while a progress update is on its way to the user-interface thread,
  // so a fast conversion posts at most one at a time.
  std::atomic<bool> FUpdatePending{false};
  bool FEnded = false;
  TOutcome FOutcome = TOutcome::Running;
  std::exception_ptr FError;
};

// "frame i of n", the progress dialog's text.
QString FrameProgressText(int done, int total);

}  // namespace gui
