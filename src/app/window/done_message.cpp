/*
 * The dialog shown when a batch ends: a message above one row per movie, whose text and icon
 * follow the movie's state, with Open and Show in folder buttons that act on the selected rows.
 * Rows of movies that have a PDF (written or kept) carry its path under kPdfRole and start
 * selected; the other rows cannot be selected, so SelectedPdfs yields only PDF paths.
 * SelectionChanged keeps both buttons disabled while no PDF is selected. Failures to open or show
 * a PDF go to an error report.
 */
#include "app/window/done_message.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/window/desktop.h"
#include "app/window/error_report.h"

namespace gui {

namespace {

// A damaged movie can hold hundreds of problems; the first few say enough.
constexpr std::size_t kWarningsShown = 5;
// A row's PDF path; rows without a PDF carry none, so it reads as empty.
constexpr int kPdfRole = Qt::UserRole;
constexpr int kWidth = 520;
constexpr int kHeightWithoutRows = 140;
constexpr int kRowHeight = 24;
// For example, 3 rows give a height of 140 + 24 × 3 = 212, and 20 rows are capped at 8, giving
// 332.
constexpr int kRowsShownAtOnce = 8;

QString Shown(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

bool HasPdf(TBatchMovie::TState state) {
  return state == TBatchMovie::TState::Written || state == TBatchMovie::TState::Skipped;
}

// A written movie with warnings gets the warning icon; Cancelled and Waiting movies fall through
// to the information icon.
QIcon RowIcon(const TBatchMovie& movie, const QStyle& style) {
  switch (movie.state) {
    case TBatchMovie::TState::Written:
      return style.standardIcon(movie.warnings.empty() ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxWarning);
    case TBatchMovie::TState::Skipped:
      return style.standardIcon(QStyle::SP_FileIcon);
    case TBatchMovie::TState::Failed:
      return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case TBatchMovie::TState::Cancelled:
    case TBatchMovie::TState::Waiting:
      break;
  }
  return style.standardIcon(QStyle::SP_MessageBoxInformation);
}

}  // namespace

// For example, a written movie with 7 warnings shows its path, the warning line, 5 bullets and
// "…and 2 more".
QString DoneMessageRow(const TBatchMovie& movie) {
  switch (movie.state) {
    case TBatchMovie::TState::Written: {
      QString row = Shown(movie.pdfPath);
      if (movie.warnings.empty()) return row;
      row += QLatin1Char('\n') + TDoneMessage::tr("Warning: the movie is damaged; the PDF shows what could be read:");
      const std::size_t shown = std::min(movie.warnings.size(), kWarningsShown);
      for (std::size_t i = 0; i < shown; ++i) {
        row += QStringLiteral("\n  • ") + QString::fromStdString(movie.warnings[i]);
      }
      if (movie.warnings.size() > shown) {
        row += QLatin1Char('\n') + TDoneMessage::tr("  …and %1 more").arg(movie.warnings.size() - shown);
      }
      return row;
    }
    case TBatchMovie::TState::Skipped:
      return TDoneMessage::tr("%1 (kept as it was)").arg(Shown(movie.pdfPath));
    case TBatchMovie::TState::Failed:
      // The error text already names the file.
      return movie.error;
    case TBatchMovie::TState::Cancelled:
    case TBatchMovie::TState::Waiting:
      break;
  }
  // Cancelled and Waiting movies share this text.
  return TDoneMessage::tr("%1: not converted").arg(Shown(movie.swfPath));
}

TDoneMessage::TDoneMessage(const QString& message, const std::vector<TBatchMovie>& batch, TDesktop& desktop,
                           QWidget* parent)
    : QDialog(parent),
      FDesktop(desktop),
      FMessage(new QLabel(message, this)),
      FMovies(new QListWidget(this)),
      FOpen(new QPushButton(tr("Open"), this)),
      FShowInFolder(new QPushButton(tr("Show in folder"), this)) {
  setObjectName(QStringLiteral("doneMessage"));
  setWindowTitle(QGuiApplication::applicationDisplayName());
  FMessage->setObjectName(QStringLiteral("message"));
  FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FMovies->setObjectName(QStringLiteral("movies"));
  FMovies->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FMovies->setWordWrap(true);
  FMovies->setTextElideMode(Qt::ElideMiddle);
  for (const TBatchMovie& movie : batch) {
    auto* row = new QListWidgetItem(RowIcon(movie, *style()), DoneMessageRow(movie), FMovies);
    // The tooltip holds the full text, since long rows are elided in the middle.
    row->setToolTip(row->text());
    if (HasPdf(movie.state)) {
      row->setData(kPdfRole, QString::fromStdString(movie.pdfPath));
      row->setSelected(true);
    } else {
      // Rows without a PDF cannot be selected, so selecting all picks only real PDFs.
      row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
    }
  }

  FOpen->setObjectName(QStringLiteral("open"));
  FShowInFolder->setObjectName(QStringLiteral("showInFolder"));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(FOpen, QDialogButtonBox::ActionRole);
  buttons->addButton(FShowInFolder, QDialogButtonBox::ActionRole);
  QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setFocus();

  connect(FOpen, &QPushButton::clicked, this, [this] { OpenPdfs(SelectedPdfs()); });
  connect(FShowInFolder, &QPushButton::clicked, this, &TDoneMessage::ShowSelected);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(FMovies, &QListWidget::itemSelectionChanged, this, &TDoneMessage::SelectionChanged);
  // Activating a row opens that row's PDF alone, whatever else is selected; rows without a PDF do
  // nothing.
  connect(FMovies, &QListWidget::itemActivated, this, [this](QListWidgetItem* row) {
    const QString pdf = row->data(kPdfRole).toString();
    if (!pdf.isEmpty()) OpenPdfs({pdf});
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FMessage);
  layout->addWidget(FMovies, 1);
  layout->addWidget(buttons);
  // The rows were selected before the selection signal was connected, so the buttons' first state
  // is set here.
  SelectionChanged();
  // Wide enough for a path, tall enough for a few rows; a longer list scrolls.
  resize(kWidth, kHeightWithoutRows + kRowHeight * std::min(FMovies->count(), kRowsShownAtOnce));
}

QStringList TDoneMessage::SelectedPdfs() const {
  QStringList pdfs;
  for (int i = 0; i < FMovies->count(); ++i) {
    const QListWidgetItem* row = FMovies->item(i);
    const QString pdf = row->data(kPdfRole).toString();
    if (row->isSelected() && !pdf.isEmpty()) pdfs << pdf;
  }
  return pdfs;
}

// Every PDF is tried, and the failures are gathered into one report.
void TDoneMessage::OpenPdfs(const QStringList& pdfs) {
  QStringList notOpened;
  for (const QString& pdf : pdfs) {
    if (!FDesktop.Open(pdf)) notOpened << QDir::toNativeSeparators(pdf);
  }
  if (!notOpened.isEmpty()) {
    ShowErrorReport(this, tr("No program to open %1 was found.").arg(notOpened.join(QStringLiteral(", "))));
  }
}

void TDoneMessage::ShowSelected() {
  const QStringList pdfs = SelectedPdfs();
  // ShowInFolder gives false for an empty list, but the buttons are disabled while nothing is
  // selected.
  if (!FDesktop.ShowInFolder(pdfs)) {
    ShowErrorReport(this, tr("No file manager to show %1 was found.")
                              .arg(QDir::toNativeSeparators(pdfs.join(QStringLiteral(", ")))));
  }
}

void TDoneMessage::SelectionChanged() {
  const bool any = !SelectedPdfs().isEmpty();
  FOpen->setEnabled(any);
  FShowInFolder->setEnabled(any);
}

}  // namespace gui
