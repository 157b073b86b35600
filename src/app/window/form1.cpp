/*
 * Builds and drives the main window. A button click, a drop or the queued command-line list all
 * lead to ConvertMovies, which plans a batch, asks about PDFs that already exist, runs the
 * conversion modally and then reports. FBusy covers a whole batch, so no second batch starts
 * inside the first one's modal loops; movies that arrive meanwhile collect in FQueued and are
 * taken up by a queued call once the batch ends. FRun is set only while a run executes. Closing
 * during a run cancels it and leaves the close to ConvertMovies, which checks FCloseWhenIdle.
 */
#include "app/window/form1.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QUrl>
#include <utility>

#include "app/window/desktop.h"
#include "app/window/done_message.h"
#include "app/window/error_report.h"
#include "app/window/options_dialog.h"
#include "app/window/replace_question.h"

namespace gui {

namespace {

// Laid out at 96 dpi in device-independent pixels; Qt scales them. The
// window starts at its smallest size; when it grows, the instructions get
// wider and the buttons stay in the middle.
constexpr int kClientWidth = 302;
constexpr int kClientHeight = 70;
// These rectangles are in the coordinates of the smallest window; resizeEvent widens the label by
// the growth and shifts the buttons by half of it.
const QRect kLabelRect(8, 8, 282, 12);
const QRect kButtonRect(112, 32, 75, 25);
const QRect kOptionsRect(215, 32, 75, 25);

QFont WindowFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// The Chinese instructions are set in a song face (where none is installed,
// fontconfig picks a CJK serif); other languages in the window's face.
QFont InstructionsFont() {
  QFont font = WindowFont();
  // QLocale() is the default locale, so the choice follows the language the program runs in.
  if (QLocale().language() == QLocale::Chinese) {
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    font.setStyleHint(QFont::Serif);
  }
  font.setPixelSize(12);
  return font;
}

using TState = TBatchMovie::TState;

}  // namespace

QStringList RunFileDialog(QFileDialog& dialog) {
  // A cancelled dialog yields an empty list, which ConvertMovies treats as nothing to do.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QStringList DroppedMovies(const QMimeData& data) {
  QStringList movies;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    // The suffix check ignores case, so movie.SWF counts; a name with no dot has an empty suffix
    // and is dropped.
    if (QFileInfo(file).suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0) movies << file;
  }
  return movies;
}

TForm1::TForm1(TMovieConverter convert, TFileChooser chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      lbl1(new QLabel(tr("Click “Convert”, pick SWF files, then just wait"), this)),
      btn1(new QPushButton(tr("Convert"), this)),
      btnOptions(new QPushButton(tr("Options…"), this)),
      dlgOpen1(new QFileDialog(this)),
      FConvert(std::move(convert)),
      FChooseFile(std::move(chooseFile)),
      FOptions(LoadOptions(QSettings())),
      FDesktop(std::make_unique<TDesktop>()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr("SWF to PDF converter"));
  setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight);
  setFont(WindowFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  lbl1->setObjectName(QStringLiteral("lbl1"));
  lbl1->setFont(InstructionsFont());

  btn1->setObjectName(QStringLiteral("btn1"));
  btn1->setFocusPolicy(Qt::StrongFocus);
  btn1->setFocus();
  // Each click runs inside RunReportingErrors, so a conversion error becomes a message box rather
  // than escaping the signal.
  connect(btn1, &QPushButton::clicked, this, [this] { RunReportingErrors(this, [this] { btn1Click(btn1); }); });

  btnOptions->setObjectName(QStringLiteral("btnOptions"));
  connect(btnOptions, &QPushButton::clicked, this, [this] { RunReportingErrors(this, [this] { btnOptionsClick(); }); });
  setTabOrder(btn1, btnOptions);

  dlgOpen1->setObjectName(QStringLiteral("dlgOpen1"));
  dlgOpen1->setWindowTitle(tr("Choose SWF movies"));
  dlgOpen1->setFileMode(QFileDialog::ExistingFiles);
  dlgOpen1->setNameFilter(QStringLiteral("swf (*.swf)"));

  CentreOnDesktop();
}

TForm1::~TForm1() = default;

void TForm1::SetDesktop(std::unique_ptr<TDesktop> desktop) { FDesktop = std::move(desktop); }

void TForm1::CentreOnDesktop() {
  const QScreen* desktop = QGuiApplication::primaryScreen();
  if (!desktop) return;
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), desktop->availableGeometry()));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  // Example: at 402×90 the growth is 100×20, so the label becomes 382 wide and both buttons move
  // 50 right and 10 down, which keeps them centred.
  const QSize growth = size() - QSize(kClientWidth, kClientHeight);
  const QPoint shift(growth.width() / 2, growth.height() / 2);
  lbl1->setGeometry(kLabelRect.adjusted(0, 0, growth.width(), 0));
  btn1->setGeometry(kButtonRect.translated(shift));
  btnOptions->setGeometry(kOptionsRect.translated(shift));
  QWidget::resizeEvent(event);
}

void TForm1::btn1Click(QObject* /*sender*/) {
  // SetRunning disables the buttons only during the run itself, not during the replace questions
  // or the done message, so the busy flag is what stops a second batch.
  if (FBusy) return;
  ConvertMovies(FChooseFile(*dlgOpen1));
}

void TForm1::btnOptionsClick() {
  if (FBusy) return;
  TOptionsDialog dialog(FOptions, this);
  if (dialog.exec() != QDialog::Accepted) return;
  FOptions = dialog.Options();
  QSettings settings;
  SaveOptions(settings, FOptions);
}

void TForm1::ConvertLater(const QStringList& movies) {
  // Movies accumulate: several drops made before the loop runs join one list and become one batch,
  // and the later queued calls find it empty.
  FQueued << movies;
  QMetaObject::invokeMethod(
      this, [this] { RunReportingErrors(this, [this] { ConvertQueued(); }); }, Qt::QueuedConnection);
}

void TForm1::ConvertQueued() {
  // A batch in progress takes the queued movies up when it ends; a window
  // closing converts nothing more.
  if (FBusy || FCloseWhenIdle || FQueued.isEmpty()) return;
  // std::exchange empties FQueued before the batch starts, so movies queued during the batch are
  // kept for the next one.
  ConvertMovies(std::exchange(FQueued, {}));
}

void TForm1::ConvertMovies(const QStringList& movies) {
  if (FBusy || movies.isEmpty()) return;
  FBusy = true;
  // Idle again however the batch ends; movies that came meanwhile follow.
  struct TIdleAgain {
    TForm1& form;
    ~TIdleAgain() {
      form.FBusy = false;
      // ConvertLater with an empty list adds nothing but posts another ConvertQueued; calling
      // ConvertMovies directly here would start a batch before this one has unwound.
      if (!form.FQueued.isEmpty()) form.ConvertLater({});
    }
  } idleAgain{*this};

  std::vector<TBatchMovie> batch = TBatchPlan::Make(movies, FOptions.outputFolder);
  AskAboutExistingPdfs(batch);
  // If every PDF was skipped, no run is created and the buttons are never disabled.
  if (CountIn(batch, TState::Waiting) > 0) {
    TConversionRun run(FConvert, FOptions.conversion, batch, this);
    // TRunEnded is destroyed before run, so FRun is cleared and the buttons come back even when
    // Exec throws, and closeEvent never reaches a destroyed run.
    SetRunning(&run);
    struct TRunEnded {
      TForm1& form;
      ~TRunEnded() { form.SetRunning(nullptr); }
    } runEnded{*this};
    run.Exec();
  }
  // A close requested during the run is carried out now, and no report is shown.
  if (FCloseWhenIdle) {
    close();
    return;
  }
  Report(batch);
}

void TForm1::SetRunning(TConversionRun* run) {
  FRun = run;
  btn1->setEnabled(!run);
  btnOptions->setEnabled(!run);
}

void TForm1::AskAboutExistingPdfs(std::vector<TBatchMovie>& batch) {
  // The pointers into batch stay valid because the vector is not resized while they are held.
  std::vector<TBatchMovie*> existing;
  for (TBatchMovie& movie : batch) {
    if (movie.state == TState::Waiting && QFileInfo::exists(QString::fromStdString(movie.pdfPath))) {
      existing.push_back(&movie);
    }
  }
  for (std::size_t i = 0; i < existing.size(); ++i) {
    const bool moreFollow = i + 1 < existing.size();
    const TReplaceAnswer answer =
        TReplaceQuestion::Ask(this, QString::fromStdString(existing[i]->pdfPath), moreFollow);
    // Replace all leaves this movie and every later one Waiting, so all their PDFs are
    // overwritten.
    if (answer == TReplaceAnswer::ReplaceAll) return;
    // Replace leaves the movie Waiting; only Skip takes it out of the run.
    if (answer == TReplaceAnswer::Skip) existing[i]->state = TState::Skipped;
  }
}

void TForm1::Report(const std::vector<TBatchMovie>& batch) {
  if (CountIn(batch, TState::Written) == 0) {
    // Nothing new to show; what failed says why.
    QStringList errors;
    for (const TBatchMovie& movie : batch) {
      if (movie.state == TState::Failed) errors << movie.error;
    }
    // When nothing was written and nothing failed, as when every PDF was skipped, the batch ends
    // without a message.
    if (!errors.isEmpty()) {
      ShowErrorReport(this,
                      errors.size() == 1 ? tr("The movie could not be converted.")
                                         : tr("These movies could not be converted."),
                      errors.join(QStringLiteral("\n\n")));
    }
    return;
  }
  // Movies still Waiting after the run count as stopped, just like Cancelled ones.
  const bool stopped = CountIn(batch, TState::Cancelled) + CountIn(batch, TState::Waiting) > 0;
  TDoneMessage message(stopped ? tr("The conversion was cancelled.") : tr("Conversion finished. Thanks for waiting."),
                       batch, *FDesktop, this);
  message.exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FRun) {
    // The conversion stops first; the window closes when it has.
    FCloseWhenIdle = true;
    FRun->RequestCancel();
    // Ignoring the event keeps the window open. Once Exec returns, ConvertMovies calls close
    // again, and FRun is null by then.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // The drag is accepted only when it holds at least one SWF and no batch is busy, so the cursor
  // shows any other drop as refused.
  if (!FBusy && !DroppedMovies(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!FBusy && !DroppedMovies(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QStringList movies = DroppedMovies(*event->mimeData());
  if (FBusy || movies.isEmpty()) return;
  event->acceptProposedAction();
  // The drag's source waits for the drop to end: the conversion starts after.
  ConvertLater(movies);
}

}  // namespace gui
