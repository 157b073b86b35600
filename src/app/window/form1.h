#pragma once

// The program's one window: a line of instructions, a convert button that
// picks movies and converts each next to itself (or into the chosen folder),
// and an options button. Movies dropped on the window, or given on the
// program's command line, are converted the same way.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/window/batch.h"
#include "app/window/conversion_run.h"
#include "app/window/options.h"

class QFileDialog;
class QLabel;
class QMimeData;
class QPushButton;

namespace gui {

class TDesktop;

// Shows the open dialog and returns the chosen files, none when the user
// cancelled.
using TFileChooser = std::function<QStringList(QFileDialog& dialog)>;

// The default chooser: runs the dialog modally.
QStringList RunFileDialog(QFileDialog& dialog);

// The local files of a drag whose names end in ".swf", in any case.
QStringList DroppedMovies(const QMimeData& data);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The options are read from the application's settings.
  explicit TForm1(TMovieConverter convert, TFileChooser chooseFile = RunFileDialog, QWidget* parent = nullptr);
  ~TForm1() override;

  // Picks movies and converts them. Errors are not caught here: the
  // button's connection hands them to the default error report.
  void btn1Click(QObject* sender);
  // Shows the options dialog; what it accepts is remembered.
  void btnOptionsClick();

  // Converts the movies: asks before replacing a PDF that exists, shows
  // progress, then says where each PDF went. Does nothing while another
  // batch is busy.
  void ConvertMovies(const QStringList& movies);
  // The same, once the event loop gets to it and no batch is busy: for
  // movies dropped on the window or named on the command line.
  void ConvertLater(const QStringList& movies);

  // True while a conversion runs.
  bool Converting() const { return FRun != nullptr; }
  // True from the first question about a batch to the end of its message.
  bool Busy() const { return FBusy; }
  const TWindowOptions& Options() const { return FOptions; }
  // Replaces what opens the PDFs and shows their folders.
  void SetDesktop(std::unique_ptr<TDesktop> desktop);

  QLabel* lbl1;
  QPushButton* btn1;
  QPushButton* btnOptions;
  QFileDialog* dlgOpen1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CentreOnDesktop();
  void ConvertQueued();
  void SetRunning(TConversionRun* run);
  void AskAboutExistingPdfs(std::vector<TBatchMovie>& batch);
  void Report(const std::vector<TBatchMovie>& batch);

  TMovieConverter FConvert;
  TFileChooser FChooseFile;
  TWindowOptions FOptions;
  std::unique_ptr<TDesktop> FDesktop;
  TConversionRun* FRun = nullptr;
  bool FBusy = false;
  QStringList FQueued;  // movies to convert once no batch is busy
  bool FCloseWhenIdle = false;
};

}  // namespace gui
