#include "app/window/form1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <stdexcept>
#include <utility>

#include "app/window/error_report.h"
#include "app/pdf_path.h"

namespace gui {

const char* const kCaption = "通用swf转pdf工具 by tovik";
const char* const kInstructions = "使用方法：点击“转换”选择swf文件，然后只需等待";
const char* const kConvertButton = "转    换";
const char* const kDoneMessage = "转换完成，让你久等了";

namespace {

// Laid out at 96 dpi in device-independent pixels; Qt scales them.
constexpr int kClientWidth = 302;
constexpr int kClientHeight = 70;
const QRect kLabelRect(8, 8, 282, 12);
const QRect kButtonRect(112, 32, 75, 25);

QFont WindowFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// A Chinese song face; where none is installed, fontconfig picks a CJK serif.
QFont InstructionsFont() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Serif CJK SC")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(12);
  return font;
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

QString RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

TForm1::TForm1(TMovieConverter convert, TFileChooser chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      lbl1(new QLabel(QString::fromUtf8(kInstructions), this)),
      btn1(new QPushButton(QString::fromUtf8(kConvertButton), this)),
      dlgOpen1(new QFileDialog(this)),
      FConvert(std::move(convert)),
      FChooseFile(std::move(chooseFile)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  lbl1->setObjectName(QStringLiteral("lbl1"));
  lbl1->setFont(InstructionsFont());
  lbl1->setGeometry(kLabelRect);

  btn1->setObjectName(QStringLiteral("btn1"));
  btn1->setGeometry(kButtonRect);
  btn1->setFocusPolicy(Qt::StrongFocus);
  btn1->setFocus();
  connect(btn1, &QPushButton::clicked, this,
          [this] { RunReportingErrors(this, [this] { btn1Click(btn1); }); });

  dlgOpen1->setObjectName(QStringLiteral("dlgOpen1"));
  dlgOpen1->setNameFilter(QStringLiteral("swf (*.swf)"));

  CentreOnDesktop();
}

TForm1::~TForm1() = default;

void TForm1::CentreOnDesktop() {
  const QScreen* desktop = QGuiApplication::primaryScreen();
  if (!desktop) return;
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                  desktop->availableGeometry()));
}

void TForm1::btn1Click(QObject* /*sender*/) {
  if (FRun) return;
  const QString movie = FChooseFile(*dlgOpen1);
  if (movie.isEmpty()) return;
  const std::string swfPath = movie.toStdString();
  const std::string pdfPath = app::PdfPathFor(swfPath);
  // A movie whose name already ends in ".pdf" would be overwritten by its
  // own conversion.
  if (pdfPath == swfPath) {
    throw std::runtime_error(swfPath + ": the PDF would replace the movie itself");
  }

  TConversionRun run(FConvert, swfPath, pdfPath, this);
  {
    // Back to idle however the run ends, also when its thread cannot start.
    struct TBusy {
      TForm1& form;
      TBusy(TForm1& f, TConversionRun& r) : form(f) {
        form.FRun = &r;
        form.btn1->setEnabled(false);
      }
      ~TBusy() {
        form.FRun = nullptr;
        form.btn1->setEnabled(true);
      }
    } busy(*this, run);
    run.Exec();
  }

  if (FCloseWhenIdle) {
    close();
    return;
  }
  switch (run.Outcome()) {
    case TConversionRun::TOutcome::Finished:
      ShowMessage(this, QString::fromUtf8(kDoneMessage));
      break;
    case TConversionRun::TOutcome::Failed:
      std::rethrow_exception(run.Error());
    case TConversionRun::TOutcome::Cancelled:
    case TConversionRun::TOutcome::Running:
      break;
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FRun) {
    // The conversion stops first; the window closes when it has.
    FCloseWhenIdle = true;
    FRun->RequestCancel();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace gui
