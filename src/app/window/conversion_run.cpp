#include "app/window/conversion_run.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <utility>

namespace gui {

// Runs on the worker thread: hands progress to the user-interface thread
// and answers the cancel question from the flag the dialog sets.
class TConversionRun::TObserver : public app::ConversionObserver {
 public:
  explicit TObserver(TConversionRun& run) : FRun(run) {}

  void FrameDone(int done, int total) override {
    FRun.FDone = done;
    FRun.FTotal = total;
    if (!FRun.FUpdatePending.exchange(true)) {
      QMetaObject::invokeMethod(&FRun, [run = &FRun] { run->ShowProgress(); },
                                Qt::QueuedConnection);
    }
  }

  bool CancelRequested() override { return FRun.FCancel; }

 private:
  TConversionRun& FRun;
};

QString FrameProgressText(int done, int total) {
  return QStringLiteral("frame %1 of %2").arg(done).arg(total);
}

TConversionRun::TConversionRun(TMovieConverter convert, std::string swfPath, std::string pdfPath,
                               QWidget* parent)
    : FConvert(std::move(convert)),
      FSwfPath(std::move(swfPath)),
      FPdfPath(std::move(pdfPath)),
      FProgress(new QProgressDialog(parent)) {
  FProgress->setWindowTitle(parent ? parent->windowTitle() : QString());
  FProgress->setWindowModality(Qt::WindowModal);
  // The dialog stays until the worker has really stopped; cancelling only
  // asks it to.
  FProgress->setAutoClose(false);
  FProgress->setAutoReset(false);
  FProgress->setMinimumDuration(0);
  FProgress->setRange(0, 0);
  FProgress->setLabelText(QFileInfo(QString::fromStdString(FSwfPath)).fileName());
  connect(FProgress, &QProgressDialog::canceled, this, &TConversionRun::RequestCancel);
}

TConversionRun::~TConversionRun() {
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
  delete FProgress;
}

void TConversionRun::Exec() {
  FWorker = std::thread([this] { Work(); });
  FProgress->show();
  if (!FEnded) FLoop.exec();
  // The loop also ends when the whole application is told to quit; the
  // worker then stops at its next frame.
  if (!FEnded) RequestCancel();
  FWorker.join();
  FProgress->hide();
}

void TConversionRun::RequestCancel() {
  FCancel = true;
  FProgress->setLabelText(QStringLiteral("cancelling…"));
  if (QPushButton* cancel = FProgress->findChild<QPushButton*>()) cancel->setEnabled(false);
}

void TConversionRun::Work() {
  TObserver observer(*this);
  try {
    FConvert(FSwfPath, FPdfPath, &observer);
    FOutcome = TOutcome::Finished;
  } catch (const app::ConversionCancelled&) {
    FOutcome = TOutcome::Cancelled;
  } catch (...) {
    FOutcome = TOutcome::Failed;
    FError = std::current_exception();
  }
  QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
}

void TConversionRun::ShowProgress() {
  FUpdatePending = false;
  if (FCancel || FEnded) return;
  const int total = FTotal;
  const int done = FDone;
  FProgress->setLabelText(FrameProgressText(done, total));
  FProgress->setRange(0, total);
  FProgress->setValue(done);
}

void TConversionRun::WorkerEnded() {
  FEnded = true;
  FLoop.quit();
}

}  // namespace gui
