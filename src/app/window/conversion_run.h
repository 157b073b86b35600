#pragma once

// The conversions of a batch on a worker thread while the user interface
// goes on: one modal progress dialog shows movie k of n and frame i of m,
// and offers to cancel.

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/convert.h"
#include "app/window/batch.h"

class QWidget;

namespace gui {

// Turns the movie at swfPath into a PDF at pdfPath (UTF-8 paths), telling the
// observer about frames and stopping with app::ConversionCancelled when it
// asks; any other failure is an error naming the file.
using TMovieConverter =
    std::function<app::ConversionResult(const std::string& swfPath, const std::string& pdfPath,
                                        const app::ConversionOptions& options, app::ConversionObserver* observer)>;

class TConversionRun : public QObject {
  Q_OBJECT

 public:
  // Converts the Waiting movies of `batch`, which must outlive the run, and
  // records what became of each.
  TConversionRun(TMovieConverter convert, app::ConversionOptions options, std::vector<TBatchMovie>& batch,
                 QWidget* parent);
  // Asks a conversion still running to stop and waits for its thread.
  ~TConversionRun() override;
  TConversionRun(const TConversionRun&) = delete;
  TConversionRun& operator=(const TConversionRun&) = delete;

  // Starts the worker, shows the progress dialog and processes events until
  // the worker has ended; then hides the dialog. A cancelled batch leaves
  // the movie that was running Cancelled and the ones after it Waiting.
  void Exec();
  // Asks the worker to stop before its next frame.
  void RequestCancel();
  bool CancelRequested() const { return FCancel; }

  QProgressDialog* Progress() const { return FProgress; }

 private:
  class TObserver;

  void Work();
  void ConvertOne(TBatchMovie& movie);
  void PostProgress();
  void ShowProgress();
  void WorkerEnded();

  TMovieConverter FConvert;
  app::ConversionOptions FOptions;
  std::vector<TBatchMovie>& FBatch;
  // Each Waiting movie's number among the movies converted, from 1; by its
  // place in FBatch.
  std::vector<int> FMovieNumbers;
  int FMovieCount = 0;
  QPointer<QProgressDialog> FProgress;
  QEventLoop FLoop;
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  std::atomic<int> FMovieIndex{-1};  // the movie converting now, into FBatch
  std::atomic<int> FDone{0};
  std::atomic<int> FTotal{0};
  // Set while a progress update is on its way to the user-interface thread,
  // so a fast conversion posts at most one at a time.
  std::atomic<bool> FUpdatePending{false};
  bool FEnded = false;
};

// The progress dialog's text: which movie, and which frame once the first
// is done.
QString ProgressText(int movieNumber, int movieCount, const QString& movieName, int framesDone, int frameCount);

}  // namespace gui
