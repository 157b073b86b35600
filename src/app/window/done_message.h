#pragma once

// The message after a batch: says it is done, lists where each PDF went
// (with the warnings of a damaged movie and the movies that failed), and
// opens a PDF or shows it in its folder.

#include <QDialog>
#include <QStringList>
#include <vector>

#include "app/window/batch.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace gui {

class TDesktop;

class TDoneMessage : public QDialog {
  Q_OBJECT

 public:
  // Lists every movie of `batch`, under `message`. `desktop` must outlive
  // the dialog.
  TDoneMessage(const QString& message, const std::vector<TBatchMovie>& batch, TDesktop& desktop,
               QWidget* parent);

  QLabel* Message() const { return FMessage; }
  QListWidget* Movies() const { return FMovies; }
  QPushButton* OpenButton() const { return FOpen; }
  QPushButton* ShowInFolderButton() const { return FShowInFolder; }

  // The PDFs of the selected rows that exist.
  QStringList SelectedPdfs() const;

 private:
  void OpenPdfs(const QStringList& pdfs);
  void ShowSelected();
  void SelectionChanged();

  TDesktop& FDesktop;
  QLabel* FMessage;
  QListWidget* FMovies;
  QPushButton* FOpen;
  QPushButton* FShowInFolder;
};

// What the message lists for one movie.
QString DoneMessageRow(const TBatchMovie& movie);

}  // namespace gui
