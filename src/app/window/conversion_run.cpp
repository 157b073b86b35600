/*
 * Exec starts a worker thread running Work, which converts each Waiting movie in turn through the
 * converter and records its state. The observer relays frame counts from the worker through
 * atomics. PostProgress queues at most one ShowProgress call on the user-interface thread at a
 * time. Cancelling sets FCancel, which the converter polls through the observer and Work checks
 * between movies. When Work finishes, it queues WorkerEnded, which quits the local event loop so
 * that Exec can join the thread.
 */
#include "app/window/conversion_run.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <exception>
#include <utility>

namespace gui {

// Runs on the worker thread: hands progress to the user-interface thread
// and answers the cancel question from the flag the dialog sets.
class TConversionRun::TObserver : public app::ConversionObserver {
 public:
  explicit TObserver(TConversionRun& run) : FRun(run) {}

  // Called on the worker thread; the counts are stored before the post, so the update reads them
  // fresh.
  void FrameDone(int done, int total) override {
    FRun.FDone = done;
    FRun.FTotal = total;
    FRun.PostProgress();
  }

  bool CancelRequested() override { return FRun.FCancel; }

 private:
  TConversionRun& FRun;
};

// For example, (2, 5, "a.swf", 3, 10) gives "Movie 2 of 5: a.swf" then "Frame 3 of 10"; a
// frameCount of 0 gives "Reading the movie…" as the second line.
QString ProgressText(int movieNumber, int movieCount, const QString& movieName, int framesDone, int frameCount) {
  const QString movie = TConversionRun::tr("Movie %1 of %2: %3").arg(movieNumber).arg(movieCount).arg(movieName);
  const QString frames = frameCount > 0 ? TConversionRun::tr("Frame %1 of %2").arg(framesDone).arg(frameCount)
                                        : TConversionRun::tr("Reading the movie…");
  return movie + QLatin1Char('\n') + frames;
}

TConversionRun::TConversionRun(TMovieConverter convert, app::ConversionOptions options,
                               std::vector<TBatchMovie>& batch, QWidget* parent)
    : FConvert(std::move(convert)),
      FOptions(std::move(options)),
      FBatch(batch),
      FMovieNumbers(batch.size(), 0),
      FProgress(new QProgressDialog(parent)) {
  // Only Waiting movies are numbered. States Waiting, Failed, Waiting give numbers 1, 0, 2 and a
  // count of 2, so movies that failed during planning are not counted.
  for (std::size_t index = 0; index < batch.size(); ++index) {
    if (batch[index].state == TBatchMovie::TState::Waiting) FMovieNumbers[index] = ++FMovieCount;
  }
  FProgress->setObjectName(QStringLiteral("progress"));
  FProgress->setWindowTitle(parent ? parent->windowTitle() : QString());
  FProgress->setWindowModality(Qt::WindowModal);
  FProgress->setCancelButtonText(tr("Cancel"));
  // The dialog stays until the worker has really stopped; cancelling only
  // asks it to.
  FProgress->setAutoClose(false);
  FProgress->setAutoReset(false);
  // A minimum duration of 0 shows the dialog at once, and the range 0..0 draws a busy bar until
  // the first frame count arrives.
  FProgress->setMinimumDuration(0);
  FProgress->setRange(0, 0);
  connect(FProgress, &QProgressDialog::canceled, this, &TConversionRun::RequestCancel);
}

// Setting the flag before joining lets a worker that is still running stop at its next frame
// instead of finishing the whole batch.
TConversionRun::~TConversionRun() {
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
  delete FProgress;
}

void TConversionRun::Exec() {
  FWorker = std::thread([this] { Work(); });
  FProgress->show();
  // FEnded is set only by WorkerEnded, queued to this thread, which also quits the loop.
  if (!FEnded) FLoop.exec();
  // The loop also ends when the whole application is told to quit; the
  // worker then stops at its next frame.
  if (!FEnded) RequestCancel();
  // After a cancel, this waits for the frame in progress to finish.
  FWorker.join();
  FProgress->hide();
}

void TConversionRun::RequestCancel() {
  FCancel = true;
  FProgress->setLabelText(tr("Cancelling…"));
  // The disabled button keeps the user from cancelling again while the worker finishes its frame.
  if (QPushButton* cancel = FProgress->findChild<QPushButton*>()) cancel->setEnabled(false);
}

void TConversionRun::Work() {
  // The flag is checked before each movie, so after a cancel the remaining movies stay Waiting.
  for (std::size_t index = 0; index < FBatch.size() && !FCancel; ++index) {
    TBatchMovie& movie = FBatch[index];
    if (movie.state != TBatchMovie::TState::Waiting) continue;
    // The counts are reset so that the label reads "Reading the movie…" until the new movie
    // reports its frames.
    FDone = 0;
    FTotal = 0;
    FMovieIndex = static_cast<int>(index);
    PostProgress();
    ConvertOne(movie);
  }
  // Queued to the user-interface thread, this runs after any progress update posted earlier.
  QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
}

void TConversionRun::ConvertOne(TBatchMovie& movie) {
  TObserver observer(*this);
  try {
    app::ConversionResult result = FConvert(movie.swfPath, movie.pdfPath, FOptions, &observer);
    movie.warnings = std::move(result.warnings);
    movie.state = TBatchMovie::TState::Written;
  } catch (const app::ConversionCancelled&) {
    movie.state = TBatchMovie::TState::Cancelled;
  } catch (const std::exception& error) {
    movie.state = TBatchMovie::TState::Failed;
    movie.error = QString::fromUtf8(error.what());
  } catch (...) {
    movie.state = TBatchMovie::TState::Failed;
    // Unlike the error text of a std::exception, this message has to add the movie's path itself.
    movie.error = tr("%1: unknown error").arg(QString::fromStdString(movie.swfPath));
  }
}

void TConversionRun::PostProgress() {
  // exchange returns the old value, so only the call that turns the flag from false to true posts
  // an update.
  if (!FUpdatePending.exchange(true)) {
    QMetaObject::invokeMethod(this, [this] { ShowProgress(); }, Qt::QueuedConnection);
  }
}

void TConversionRun::ShowProgress() {
  // The flag is cleared first, so a frame that finishes during this update posts a new one rather
  // than being lost.
  FUpdatePending = false;
  const int index = FMovieIndex;
  // Late updates are ignored once the user cancels, so "Cancelling…" stays shown. They are also
  // ignored after the end and before the first movie starts.
  if (FCancel || FEnded || index < 0) return;
  const int total = FTotal;
  const int done = FDone;
  const auto movie = static_cast<std::size_t>(index);
  const QString name = QFileInfo(QString::fromStdString(FBatch[movie].swfPath)).fileName();
  FProgress->setLabelText(ProgressText(FMovieNumbers[movie], FMovieCount, name, done, total));
  FProgress->setRange(0, total);
  FProgress->setValue(done);
}

void TConversionRun::WorkerEnded() {
  FEnded = true;
  FLoop.quit();
}

}  // namespace gui
