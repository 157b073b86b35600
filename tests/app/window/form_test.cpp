#include "app/window/form1.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/app/window/fake_converter.h"
#include "tests/app/window/modal_script.h"
#include "tests/support/process.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using windowtest::TFakeConverter;
using windowtest::TModalScript;
using windowtest::TopModal;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "FWS"; }

// What a message box showed before the script answered it.
struct TSeenBox {
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// A step that answers the next message box with its OK button.
std::function<bool()> AnswerMessage(TSeenBox& seen) {
  return [&seen] {
    auto* box = TopModal<QMessageBox>();
    if (!box || !box->isVisible()) return false;
    seen = {box->text(), box->icon(), box->standardButtons()};
    box->button(QMessageBox::Ok)->click();
    return true;
  };
}

// A step that waits for the progress dialog to show `text`.
std::function<bool()> ProgressShows(const QString& text) {
  return [text] {
    auto* progress = TopModal<QProgressDialog>();
    return progress && progress->isVisible() && progress->labelText() == text;
  };
}

class Form1Test : public testing::Test {
 protected:
  Form1Test() {
    windowtest::OffscreenApplication();
    form = std::make_unique<gui::TForm1>(converter.Function(), [this](QFileDialog& dialog) {
      chooserDialog = &dialog;
      return chosen;
    });
    form->show();
  }

  TFakeConverter converter;
  testsupport::TempDir dir;
  QString chosen;
  QFileDialog* chooserDialog = nullptr;
  std::unique_ptr<gui::TForm1> form;
};

TEST_F(Form1Test, WindowIsLaidOutAsDesigned) {
  EXPECT_EQ(form->windowTitle(), Utf8("通用swf转pdf工具 by tovik"));
  EXPECT_EQ(form->size(), QSize(302, 70));
  EXPECT_EQ(form->minimumSize(), QSize(302, 70)) << "the window is not resizable";
  EXPECT_EQ(form->maximumSize(), QSize(302, 70)) << "the window is not resizable";
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  struct Part {
    QWidget* widget;
    QString text;
    QRect geometry;
  };
  const Part parts[] = {
      {form->lbl1, Utf8("使用方法：点击“转换”选择swf文件，然后只需等待"), QRect(8, 8, 282, 12)},
      {form->btn1, Utf8("转    换"), QRect(112, 32, 75, 25)},
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(part.widget->objectName().toStdString());
    EXPECT_EQ(part.widget->parentWidget(), form.get());
    EXPECT_EQ(part.widget->geometry(), part.geometry);
    EXPECT_TRUE(part.widget->isVisible());
  }
  EXPECT_EQ(form->lbl1->text(), parts[0].text);
  EXPECT_EQ(form->btn1->text(), parts[1].text);
}

TEST_F(Form1Test, FontsAreTheDesignedFacesAndSizes) {
  EXPECT_EQ(form->font().family(), "Tahoma");
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(form->btn1->font().pixelSize(), 11) << "the button uses the window's font";
  ASSERT_FALSE(form->lbl1->font().families().isEmpty());
  EXPECT_EQ(form->lbl1->font().families().front(), Utf8("宋体"));
  EXPECT_EQ(form->lbl1->font().pixelSize(), 12);

  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
    GTEST_SKIP() << "no Chinese font installed (scripts/setup.sh installs fonts-noto-cjk)";
  }
  const QFontMetrics metrics(form->lbl1->font());
  for (QChar c : form->lbl1->text()) {
    EXPECT_TRUE(metrics.inFont(c)) << "no glyph for U+" << std::hex << static_cast<int>(c.unicode());
  }
}

TEST_F(Form1Test, BackgroundIsTheButtonFaceColour) {
  const QImage picture = form->grab().toImage();
  ASSERT_EQ(picture.size(), form->size() * form->devicePixelRatio());
  const QColor buttonFace = form->palette().color(QPalette::Button);
  // Corners lie outside the label and the button.
  for (QPoint corner : {QPoint(1, 1), QPoint(300, 68), QPoint(2, 60), QPoint(298, 2)}) {
    EXPECT_EQ(picture.pixelColor(corner).rgb(), buttonFace.rgb())
        << "at " << corner.x() << "," << corner.y();
  }
}

TEST_F(Form1Test, WindowIsCentredOnTheDesktop) {
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint offset = form->geometry().center() - desktop.center();
  EXPECT_LE(offset.manhattanLength(), 2)
      << "window at " << form->x() << "," << form->y() << " on a desktop of "
      << desktop.width() << "x" << desktop.height();
}

TEST_F(Form1Test, ButtonIsFirstInTabOrder) {
  QWidget* first = form->nextInFocusChain();
  while (first != form.get() && !(first->focusPolicy() & Qt::TabFocus)) {
    first = first->nextInFocusChain();
  }
  EXPECT_EQ(first, form->btn1);
}

TEST_F(Form1Test, OpenDialogOffersSwfFiles) {
  EXPECT_EQ(form->dlgOpen1->nameFilters(), QStringList{"swf (*.swf)"});
  EXPECT_EQ(form->dlgOpen1->acceptMode(), QFileDialog::AcceptOpen);
  form->btn1->click();
  EXPECT_EQ(chooserDialog, form->dlgOpen1) << "the button shows dlgOpen1";
}

TEST_F(Form1Test, CancellingTheDialogDoesNothing) {
  chosen.clear();
  TModalScript script;
  script.ThenWatchMessages();
  form->btn1->click();
  EXPECT_EQ(converter.Calls(), 0);
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_TRUE(form->btn1->isEnabled());
}

TEST_F(Form1Test, ConversionWritesThePdfNextToTheMovieAndSaysSo) {
  struct Case {
    const char* movie;
    const char* pdf;
  };
  const Case cases[] = {{"intro.swf", "intro.pdf"},
                        {"intro", "intro.pdf"},
                        {"动画 片.swf", "动画 片.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    const std::string movie = dir.File(c.movie);
    const std::string pdf = dir.File(c.pdf);
    Touch(movie);
    chosen = QString::fromStdString(movie);

    TSeenBox seen;
    TModalScript script;
    script.Then(AnswerMessage(seen)).ThenWatchMessages();
    form->btn1->click();

    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    EXPECT_EQ(converter.SwfPath(), movie);
    EXPECT_EQ(converter.PdfPath(), pdf);
    EXPECT_NE(converter.Thread(), std::this_thread::get_id())
        << "the conversion runs on a worker thread";
    EXPECT_EQ(ReadFile(pdf), TFakeConverter::kWritten);
    EXPECT_EQ(seen.text, Utf8("转换完成，让你久等了"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok) << "one OK button";
    EXPECT_TRUE(form->btn1->isEnabled());
    EXPECT_FALSE(form->Converting());
  }
}

TEST_F(Form1Test, WindowStaysResponsiveAndShowsFramesWhileConverting) {
  converter.mode = TFakeConverter::TMode::WaitForRelease;
  converter.frames = 5;
  converter.releaseAfter = 3;
  chosen = QString::fromStdString(dir.File("intro.swf"));

  // Paints of the main window while the worker is held.
  struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  form->installEventFilter(&counter);
  int paintsBefore = -1;
  bool buttonWasDisabled = false;

  TSeenBox seen;
  TModalScript script;
  script.Then(ProgressShows("frame 3 of 5"))
      .Then([&] {
        auto* progress = TopModal<QProgressDialog>();
        EXPECT_EQ(progress->maximum(), 5);
        EXPECT_EQ(progress->value(), 3);
        EXPECT_TRUE(progress->isModal());
        buttonWasDisabled = !form->btn1->isEnabled();
        paintsBefore = counter.paints;
        form->update();
        return true;
      })
      .Then([&] { return counter.paints > paintsBefore; })
      .Then([&] {
        converter.Release();
        return true;
      })
      .Then(AnswerMessage(seen))
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished()) << "the window repaints while the worker is held";
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_TRUE(buttonWasDisabled) << "no second conversion while one runs";
  EXPECT_EQ(seen.text, Utf8("转换完成，让你久等了"));
  EXPECT_EQ(TopModal<QProgressDialog>(), nullptr);
  EXPECT_TRUE(form->btn1->isEnabled());
}

TEST_F(Form1Test, CancelStopsTheConversionAndShowsNothing) {
  // Each way the user can stop it from the progress dialog.
  const std::pair<const char*, std::function<void(QProgressDialog&)>> ways[] = {
      {"cancel button", [](QProgressDialog& p) { p.findChild<QPushButton*>()->click(); }},
      {"closing the dialog", [](QProgressDialog& p) { p.close(); }},
      {"Escape key",
       [](QProgressDialog& p) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&p, &escape);
       }},
  };
  for (const auto& [way, stop] : ways) {
    SCOPED_TRACE(way);
    converter.mode = TFakeConverter::TMode::WaitForCancel;
    converter.frames = 100;
    chosen = QString::fromStdString(dir.File("intro.swf"));

    TModalScript script;
    script.Then(ProgressShows("frame 1 of 100"))
        .Then([&stop = stop] {
          stop(*TopModal<QProgressDialog>());
          return true;
        })
        .ThenWatchMessages();
    form->btn1->click();

    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(converter.SawCancel());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir.File("intro.pdf")));
    EXPECT_TRUE(form->btn1->isEnabled());
    EXPECT_FALSE(form->Converting());
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(Form1Test, ErrorShowsItsTextAndTheWindowStaysUsable) {
  const std::string movie = dir.File("damaged.swf");
  Touch(movie);
  converter.mode = TFakeConverter::TMode::Fail;
  converter.failure = movie + ": not a SWF movie";
  chosen = QString::fromStdString(movie);

  TSeenBox error;
  {
    TModalScript failing;
    failing.Then(AnswerMessage(error)).ThenWatchMessages();
    form->btn1->click();
    EXPECT_TRUE(failing.Finished());
    EXPECT_TRUE(failing.Unexpected().isEmpty()) << "no completion message after an error";
  }
  EXPECT_EQ(error.text, QString::fromStdString(converter.failure));
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
  EXPECT_FALSE(std::filesystem::exists(dir.File("damaged.pdf")));
  ASSERT_TRUE(form->btn1->isEnabled());

  // The next conversion works as usual.
  converter.mode = TFakeConverter::TMode::Write;
  const std::string good = dir.File("good.swf");
  Touch(good);
  chosen = QString::fromStdString(good);
  TSeenBox done;
  TModalScript working;
  working.Then(AnswerMessage(done));
  form->btn1->click();
  EXPECT_TRUE(working.Finished());
  EXPECT_EQ(done.text, Utf8("转换完成，让你久等了"));
  EXPECT_EQ(ReadFile(dir.File("good.pdf")), TFakeConverter::kWritten);
}

TEST_F(Form1Test, MovieNamedLikeItsPdfIsNotOverwritten) {
  const std::string movie = dir.File("movie.pdf");
  Touch(movie);
  chosen = QString::fromStdString(movie);

  TSeenBox error;
  TModalScript script;
  script.Then(AnswerMessage(error));
  form->btn1->click();

  EXPECT_EQ(converter.Calls(), 0);
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_TRUE(error.text.contains(QString::fromStdString(movie))) << error.text.toStdString();
  EXPECT_EQ(ReadFile(movie), "FWS");
}

TEST_F(Form1Test, ClosingDuringAConversionCancelsItThenCloses) {
  converter.mode = TFakeConverter::TMode::WaitForCancel;
  converter.frames = 10;
  chosen = QString::fromStdString(dir.File("intro.swf"));
  bool stayedOpen = false;

  TModalScript script;
  script.Then(ProgressShows("frame 1 of 10"))
      .Then([&] {
        form->close();
        stayedOpen = form->isVisible();
        return true;
      })
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(stayedOpen) << "the window waits for the worker";
  EXPECT_TRUE(converter.SawCancel());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_FALSE(form->isVisible());
}

TEST(Form1DefaultChooser, PicksTheMovieThroughTheOpenDialog) {
  windowtest::OffscreenApplication();
  TFakeConverter converter;
  gui::TForm1 form(converter.Function());
  form.show();
  testsupport::TempDir dir;
  const std::string movie = dir.File("intro.swf");
  Touch(movie);

  struct Case {
    bool accept;
    int calls;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.accept ? "accepted" : "cancelled");
    QStringList filters;
    TSeenBox seen;
    TModalScript script;
    script.Then([&] {
      auto* dialog = TopModal<QFileDialog>();
      if (!dialog || !dialog->isVisible()) return false;
      filters = dialog->nameFilters();
      if (c.accept) {
        // As a user types the name and presses Open.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(name, nullptr) << "no file name field in the dialog";
        if (name) name->setText(QString::fromStdString(movie));
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
      return true;
    });
    if (c.accept) script.Then(AnswerMessage(seen));
    script.ThenWatchMessages();
    form.btn1->click();

    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    EXPECT_EQ(filters, QStringList{"swf (*.swf)"});
    EXPECT_EQ(converter.Calls(), c.calls);
    EXPECT_EQ(std::filesystem::exists(dir.File("intro.pdf")), c.accept);
  }
  EXPECT_EQ(converter.SwfPath(), movie);
}

}  // namespace
