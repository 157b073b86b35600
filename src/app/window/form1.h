#pragma once

// The program's one window: a line of instructions and a convert button that
// picks a movie, converts it next to itself and says when it is done.

#include <QString>
#include <QWidget>
#include <functional>

#include "app/window/conversion_run.h"

class QFileDialog;
class QLabel;
class QPushButton;

namespace gui {

// Shows the open dialog and returns the chosen file, or an empty text when
// the user cancelled.
using TFileChooser = std::function<QString(QFileDialog& dialog)>;

// The default chooser: runs the dialog modally.
QString RunFileDialog(QFileDialog& dialog);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TMovieConverter convert, TFileChooser chooseFile = RunFileDialog,
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // Picks a movie, converts it and reports completion. Errors are not caught
  // here: the button's connection hands them to the default error report.
  void btn1Click(QObject* sender);

  // True while a conversion runs.
  bool Converting() const { return FRun != nullptr; }

  QLabel* lbl1;
  QPushButton* btn1;
  QFileDialog* dlgOpen1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CentreOnDesktop();

  TMovieConverter FConvert;
  TFileChooser FChooseFile;
  TConversionRun* FRun = nullptr;
  bool FCloseWhenIdle = false;
};

// The window's texts.
extern const char* const kCaption;
extern const char* const kInstructions;
extern const char* const kConvertButton;
extern const char* const kDoneMessage;

}  // namespace gui
