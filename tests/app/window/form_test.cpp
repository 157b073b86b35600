/*
 * Drives gui::TForm1 offscreen through what a user sees: texts per language, layout and fonts, and
 * picking movies by button, drop or ConvertLater. It also covers progress and cancelling, replace
 * questions for existing PDFs, error reports, and options. Form1Test builds the window with a
 * TFakeConverter and a chooser lambda that records the dialog it is given and returns `chosen`. It
 * installs TRecordingDesktop, so opening or showing files is only recorded. Modal dialogs are
 * answered by TModalScript steps built from AnswerBox, AnswerDone and ProgressShows. Each step
 * returns false until its dialog is up and true once it has acted on it.
 */
#include "app/window/form1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/window/desktop.h"
#include "app/window/done_message.h"
#include "app/window/translations.h"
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
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Reads the file's bytes; a missing file yields an empty string, so the equality checks report it
// rather than crash.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default content is what MovieNamedLikeItsPdfIsNotOverwritten later expects to find
// unchanged.
void Touch(const std::string& path, const char* content = "FWS") { std::ofstream(path, std::ios::binary) << content; }

// Opens nothing: records what the window asked the desktop to do.
class TRecordingDesktop : public gui::TDesktop {
 public:
  // Returns `openable`, which lets a test make opening fail, as FailingToOpenAPdfIsReported does.
  bool Open(const QString& file) override {
    opened << file;
    return openable;
  }
  // Appends the whole list for each call, so one click with three PDFs adds three entries.
  bool ShowInFolder(const QStringList& files) override {
    shown << files;
    return true;
  }
  QStringList opened;
  QStringList shown;
  bool openable = true;
};

// What a message box showed before the script answered it.
struct TSeenBox {
  QString text;
  QString details;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // object names of its buttons, or texts where unnamed
};

// A step that answers the next message box named `name` with the button
// named `answer`, or with OK.
std::function<bool()> AnswerBox(TSeenBox& seen, const char* name, const char* answer = nullptr) {
  return [&seen, name, answer] {
    auto* box = TopModal<QMessageBox>();
    // A visible box with a different object name is left untouched, and the step keeps waiting.
    if (!box || !box->isVisible() || box->objectName() != QLatin1String(name)) return false;
    seen = {box->text(), box->informativeText(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << (button->objectName().isEmpty() ? button->text() : button->objectName());
    }
    // A named answer is found as a child button by object name; with no answer, the standard OK
    // button is pressed.
    QAbstractButton* pressed =
        answer ? box->findChild<QAbstractButton*>(QLatin1String(answer)) : box->button(QMessageBox::Ok);
    // If the button is missing, the expectation fails but the step still returns true, so the
    // script does not stall on it.
    EXPECT_NE(pressed, nullptr) << "no button " << (answer ? answer : "OK");
    if (pressed) pressed->click();
    return true;
  };
}

// "errorReport" is the object name the window's error boxes are expected to carry.
std::function<bool()> AnswerError(TSeenBox& seen) { return AnswerBox(seen, "errorReport"); }

// What the message after a conversion showed.
struct TSeenDone {
  bool shown = false;
  QString message;
  QStringList rows;
  bool openEnabled = false;
};

// A step that reads the message after a conversion, lets `act` use it, and
// closes it with OK.
std::function<bool()> AnswerDone(TSeenDone& seen, std::function<void(gui::TDoneMessage&)> act = {}) {
  return [&seen, act] {
    // qobject_cast yields null when the active modal widget is some other dialog, so the step
    // keeps returning false until the done message itself is up.
    auto* message = qobject_cast<gui::TDoneMessage*>(QApplication::activeModalWidget());
    if (!message || !message->isVisible()) return false;
    seen.shown = true;
    seen.message = message->Message()->text();
    seen.rows.clear();
    // A row's text can span several lines; the warnings test splits it on newlines.
    for (int i = 0; i < message->Movies()->count(); ++i) seen.rows << message->Movies()->item(i)->text();
    seen.openEnabled = message->OpenButton()->isEnabled();
    // `act` runs while the message is still open, so its button clicks reach the recording desktop
    // or raise further modals over the message.
    if (act) act(*message);
    message->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    return true;
  };
}

// A step that waits for the progress dialog to show `text`.
std::function<bool()> ProgressShows(const QString& text) {
  return [text] {
    auto* progress = TopModal<QProgressDialog>();
    // Compares the whole label, for example "Movie 2 of 3: two.swf\nFrame 2 of 4", so the step
    // waits for that exact frame of that exact movie.
    return progress && progress->isVisible() && progress->labelText() == text;
  };
}

// Sends a drag of `files` over the window and drops it; answers whether the
// window took the drag and the drop.
bool DropOn(QWidget& window, const QStringList& files) {
  // The mime data can live on the stack because both events are sent synchronously and finish
  // before this function returns.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  data.setUrls(urls);
  const QPoint centre = window.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  // A refused enter ends the drag here: no drop event is sent, as with a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

class Form1Test : public testing::Test {
 protected:
  // Settings are cleared before the window is built, so the window reads defaults rather than
  // options saved by an earlier test.
  Form1Test() {
    windowtest::OffscreenApplication();
    QSettings().clear();
    CreateForm();
  }

  void CreateForm() {
    // The chooser keeps a pointer to the dialog it is handed and returns whatever the test put in
    // `chosen`; an empty list plays a user cancelling.
    form = std::make_unique<gui::TForm1>(converter.Function(), [this](QFileDialog& dialog) {
      chooserDialog = &dialog;
      return chosen;
    });
    // The window takes ownership; the raw pointer is valid while `form` is, and CreateForm
    // replaces both together.
    auto recording = std::make_unique<TRecordingDesktop>();
    desktop = recording.get();
    form->SetDesktop(std::move(recording));
    form->show();
  }

  // Movies with these names in the test's folder, as the chooser returns them.
  QStringList Movies(std::initializer_list<const char*> names) {
    // Creates each file as a stub on disk and returns the full paths in the order given.
    QStringList movies;
    for (const char* name : names) {
      Touch(dir.File(name));
      movies << Q(dir.File(name));
    }
    return movies;
  }

  // Declared before `form`, so it is destroyed after the window whose converter callable points at
  // it; `dir` likewise outlives the window.
  TFakeConverter converter;
  testsupport::TempDir dir;
  QStringList chosen;
  QFileDialog* chooserDialog = nullptr;
  std::unique_ptr<gui::TForm1> form;
  TRecordingDesktop* desktop = nullptr;
};

// The window in Chinese is the window as designed; in English every text
// says the same.
class Form1LanguageTest : public Form1Test {
 protected:
  struct TTexts {
    const char* caption;
    const char* instructions;
    const char* button;
    const char* done;
  };
  // Expected texts per language; the tests compare them through Utf8 because the literals are
  // UTF-8 bytes.
  static constexpr TTexts kChinese = {"通用swf转pdf工具 by tovik", "使用方法：点击“转换”选择swf文件，然后只需等待",
                                      "转    换", "转换完成，让你久等了"};
  static constexpr TTexts kEnglish = {"SWF to PDF converter", "Click “Convert”, pick SWF files, then just wait",
                                      "Convert", "Conversion finished. Thanks for waiting."};
};

TEST_F(Form1LanguageTest, TextsFollowTheUsersLanguage) {
  struct Case {
    QStringList languages;
    TTexts texts;
  };
  // Each case lists languages in order of preference; zh-TW also selects Chinese, and an empty
  // list falls back to English.
  const Case cases[] = {
      {{"zh-CN"}, kChinese},
      {{"zh-TW", "zh-Hant-TW"}, kChinese},
      {{"en-US"}, kEnglish},
      {{"de-DE", "de"}, kEnglish},
      {{"de", "zh-CN"}, kChinese},  // the first language the program speaks
      {{"en", "zh-CN"}, kEnglish},
      {{}, kEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.join(",").toStdString());
    // Lives for one iteration; CreateForm runs while it is in force, so the new window is built
    // with these languages.
    const gui::TTranslations translations(c.languages);
    CreateForm();
    // Removes the previous iteration's PDF, which would otherwise bring up a replace question in
    // the middle of the conversion.
    std::filesystem::remove(dir.File("intro.pdf"));
    EXPECT_EQ(form->windowTitle(), Utf8(c.texts.caption));
    EXPECT_EQ(form->lbl1->text(), Utf8(c.texts.instructions));
    EXPECT_EQ(form->btn1->text(), Utf8(c.texts.button));

    chosen = Movies({"intro.swf"});
    TSeenDone done;
    TModalScript script;
    script.Then(AnswerDone(done));
    // The whole conversion and its done message run inside this click, so `done` is filled once it
    // returns.
    form->btn1->click();
    EXPECT_EQ(done.message, Utf8(c.texts.done));
  }
}

TEST_F(Form1LanguageTest, ChineseWindowIsLaidOutAsDesigned) {
  const gui::TTranslations translations({"zh-CN"});
  CreateForm();
  // 302 by 70 is the designed size; a smaller resize is clamped back to it, as
  // WindowGrowsWithItsButtonsInTheMiddle checks.
  EXPECT_EQ(form->size(), QSize(302, 70));
  EXPECT_EQ(form->minimumSize(), QSize(302, 70)) << "the window never gets smaller than designed";
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));

  struct Part {
    QWidget* widget;
    QRect geometry;
  };
  // Designed geometries in window coordinates: the label is 282 wide, which is 302 minus 8 on each
  // side, and both buttons are 75 by 25.
  const Part parts[] = {
      {form->lbl1, QRect(8, 8, 282, 12)},
      {form->btn1, QRect(112, 32, 75, 25)},
      {form->btnOptions, QRect(215, 32, 75, 25)},
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(part.widget->objectName().toStdString());
    EXPECT_EQ(part.widget->parentWidget(), form.get());
    EXPECT_EQ(part.widget->geometry(), part.geometry);
    EXPECT_TRUE(part.widget->isVisible());
  }
  EXPECT_EQ(form->btnOptions->text(), Utf8("选项…"));
}

TEST_F(Form1LanguageTest, FontsAreTheDesignedFacesAndSizes) {
  struct Case {
    QStringList languages;
    QString instructionsFace;
  };
  // The window font is Tahoma at 11 px in both languages; only the instructions label's first
  // family differs.
  for (const Case& c : {Case{{"zh-CN"}, Utf8("宋体")}, Case{{"en-US"}, QStringLiteral("Tahoma")}}) {
    SCOPED_TRACE(c.languages.join(",").toStdString());
    const gui::TTranslations translations(c.languages);
    CreateForm();
    EXPECT_EQ(form->font().family(), "Tahoma");
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->btn1->font().pixelSize(), 11) << "the button uses the window's font";
    ASSERT_FALSE(form->lbl1->font().families().isEmpty());
    EXPECT_EQ(form->lbl1->font().families().front(), c.instructionsFace);
    EXPECT_EQ(form->lbl1->font().pixelSize(), 12);

    const QFontMetrics metrics(form->lbl1->font());
    // Allows the text to overrun the label's width by up to 4 pixels.
    EXPECT_LE(metrics.horizontalAdvance(form->lbl1->text()), form->lbl1->width() + 4)
        << "the instructions fit their line";
    // GTEST_SKIP ends the whole test, so after the Chinese case skips here, the English case never
    // runs.
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
      GTEST_SKIP() << "no Chinese font installed (scripts/setup.sh installs fonts-noto-cjk)";
    }
    for (QChar c : form->lbl1->text()) {
      EXPECT_TRUE(metrics.inFont(c)) << "no glyph for U+" << std::hex << static_cast<int>(c.unicode());
    }
  }
}

TEST_F(Form1Test, WindowGrowsWithItsButtonsInTheMiddle) {
  // Growing by 200 by 100 from 302 by 70 widens the label by 200 to 482. Both buttons move right
  // by 100 and down by 50, keeping them centred, for example btn1 from 112,32 to 212,82.
  form->resize(502, 170);
  EXPECT_EQ(form->lbl1->geometry(), QRect(8, 8, 482, 12));
  EXPECT_EQ(form->btn1->geometry(), QRect(212, 82, 75, 25));
  EXPECT_EQ(form->btnOptions->geometry(), QRect(315, 82, 75, 25));
  // Asking for 100 by 40 is clamped to the minimum, which puts the buttons back at their designed
  // positions.
  form->resize(100, 40);
  EXPECT_EQ(form->size(), QSize(302, 70)) << "no smaller than designed";
  EXPECT_EQ(form->btn1->geometry(), QRect(112, 32, 75, 25));
}

TEST_F(Form1Test, BackgroundIsTheButtonFaceColour) {
  const QImage picture = form->grab().toImage();
  // The grab is in device pixels, so its size is the window size times the device pixel ratio.
  ASSERT_EQ(picture.size(), form->size() * form->devicePixelRatio());
  const QColor buttonFace = form->palette().color(QPalette::Button);
  // Corners lie outside the label and the buttons.
  for (QPoint corner : {QPoint(1, 1), QPoint(300, 68), QPoint(2, 60), QPoint(298, 2)}) {
    EXPECT_EQ(picture.pixelColor(corner).rgb(), buttonFace.rgb()) << "at " << corner.x() << "," << corner.y();
  }
}

TEST_F(Form1Test, WindowIsCentredOnTheDesktop) {
  const QRect desktopArea = QGuiApplication::primaryScreen()->availableGeometry();
  // Up to 2 pixels of Manhattan distance between the centres is accepted.
  const QPoint offset = form->geometry().center() - desktopArea.center();
  EXPECT_LE(offset.manhattanLength(), 2) << "window at " << form->x() << "," << form->y() << " on a desktop of "
                                         << desktopArea.width() << "x" << desktopArea.height();
}

TEST_F(Form1Test, ConvertButtonIsFirstInTabOrder) {
  // Walks the focus chain from the window and skips widgets without Tab focus, such as the label;
  // the loop stops at the window itself if no widget takes Tab focus.
  QWidget* first = form->nextInFocusChain();
  while (first != form.get() && !(first->focusPolicy() & Qt::TabFocus)) first = first->nextInFocusChain();
  EXPECT_EQ(first, form->btn1);
  EXPECT_EQ(form->btn1->nextInFocusChain(), form->btnOptions);
}

TEST_F(Form1Test, OpenDialogOffersSeveralSwfFiles) {
  EXPECT_EQ(form->dlgOpen1->nameFilters(), QStringList{"swf (*.swf)"});
  EXPECT_EQ(form->dlgOpen1->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(form->dlgOpen1->fileMode(), QFileDialog::ExistingFiles);
  // `chosen` is still empty here, so the click only passes the dialog to the chooser and starts
  // nothing.
  form->btn1->click();
  EXPECT_EQ(chooserDialog, form->dlgOpen1) << "the button shows dlgOpen1";
}

TEST_F(Form1Test, CancellingTheDialogDoesNothing) {
  chosen.clear();
  TModalScript script;
  script.ThenWatchMessages();
  form->btn1->click();
  EXPECT_EQ(converter.Calls(), 0);
  // An empty list from the chooser must not start a conversion, show any box, or leave the button
  // disabled.
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_TRUE(form->btn1->isEnabled());
}

TEST_F(Form1Test, ConversionWritesThePdfNextToTheMovieAndNamesIt) {
  struct Case {
    const char* movie;
    const char* pdf;
  };
  // A name without an extension still gains ".pdf", and spaces and non-ASCII names pass through
  // unchanged.
  const Case cases[] = {{"intro.swf", "intro.pdf"}, {"intro", "intro.pdf"}, {"动画 片.swf", "动画 片.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    // "intro.swf" and "intro" both map to intro.pdf, so the earlier case's PDF is removed to avoid
    // a replace question.
    std::filesystem::remove(dir.File(c.pdf));
    chosen = Movies({c.movie});
    const std::string pdf = dir.File(c.pdf);

    TSeenDone done;
    TModalScript script;
    script.Then(AnswerDone(done)).ThenWatchMessages();
    form->btn1->click();

    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    const TFakeConverter::TCall call = converter.LastCall();
    EXPECT_EQ(call.swfPath, dir.File(c.movie));
    EXPECT_EQ(call.pdfPath, pdf);
    // The fake records the id of the thread that ran Convert, which must not be the test's thread.
    EXPECT_NE(call.thread, std::this_thread::get_id()) << "the conversion runs on a worker thread";
    EXPECT_EQ(ReadFile(pdf), TFakeConverter::kWritten);
    EXPECT_EQ(done.message, "Conversion finished. Thanks for waiting.");
    EXPECT_EQ(done.rows, QStringList{Q(pdf)}) << "the message names the PDF";
    EXPECT_TRUE(done.openEnabled);
    EXPECT_TRUE(form->btn1->isEnabled());
    EXPECT_FALSE(form->Converting());
  }
}

TEST_F(Form1Test, SeveralMoviesAreConvertedInOneGoAndOpenedFromTheMessage) {
  chosen = Movies({"one.swf", "two.swf", "three.swf"});
  converter.mode = TFakeConverter::TMode::WaitForRelease;
  // Only two.swf falls back to WaitForRelease, so the script can catch movie 2 at frame 2 of 4
  // before releasing it.
  converter.modeFor = {{"one.swf", TFakeConverter::TMode::Write}, {"three.swf", TFakeConverter::TMode::Write}};
  converter.frames = 4;
  converter.releaseAfter = 2;

  TSeenDone done;
  TModalScript script;
  script.Then(ProgressShows("Movie 2 of 3: two.swf\nFrame 2 of 4"))
      .Then([&] {
        converter.Release();
        return true;
      })
      .Then(AnswerDone(done,
                       [](gui::TDoneMessage& message) {
                         // The first Open click opens all three PDFs and Show in folder shows all
                         // three. After only row 1 is selected, Open opens just two.pdf, which is
                         // why `opened` ends with pdfs[1] again.
                         message.OpenButton()->click();
                         message.ShowInFolderButton()->click();
                         // A row opens on its own too.
                         message.Movies()->clearSelection();
                         message.Movies()->item(1)->setSelected(true);
                         message.OpenButton()->click();
                       }))
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  const QStringList pdfs = {Q(dir.File("one.pdf")), Q(dir.File("two.pdf")), Q(dir.File("three.pdf"))};
  EXPECT_EQ(done.rows, pdfs);
  EXPECT_EQ(desktop->opened, pdfs + QStringList{pdfs[1]});
  EXPECT_EQ(desktop->shown, pdfs);
  for (const QString& pdf : pdfs) EXPECT_EQ(ReadFile(pdf.toStdString()), TFakeConverter::kWritten);
}

TEST_F(Form1Test, FailingToOpenAPdfIsReported) {
  desktop->openable = false;
  chosen = Movies({"intro.swf"});
  TSeenBox error;
  TSeenDone done;
  TModalScript script;
  script.Then(AnswerDone(done, [&](gui::TDoneMessage& message) {
    // The report is modal over the message: a script of its own answers it.
    TModalScript report;
    report.Then(AnswerError(error));
    message.OpenButton()->click();
    // The inner script must finish while the outer step still runs, because the report is modal
    // over the done message.
    EXPECT_TRUE(report.Finished());
  }));
  form->btn1->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.text, "No program to open " + Q(dir.File("intro.pdf")) + " was found.");
}

TEST_F(Form1Test, DamagedMovieWarningsAppearInTheMessage) {
  chosen = Movies({"damaged.swf"});
  // Seven warnings: the row shows the first five as bullets and folds the last two into "…and 2
  // more".
  converter.warnings = {"tag 12 at byte 40 is damaged: skipped", "the movie ends 300 bytes early",
                        "w3", "w4", "w5", "w6", "w7"};
  TSeenDone done;
  TModalScript script;
  script.Then(AnswerDone(done));
  form->btn1->click();

  ASSERT_EQ(done.rows.size(), 1);
  const QStringList lines = done.rows.front().split('\n');
  // 8 lines are the PDF path, the heading, five bullets, and the summary line.
  ASSERT_EQ(lines.size(), 8) << done.rows.front().toStdString();
  EXPECT_EQ(lines[0], Q(dir.File("damaged.pdf")));
  EXPECT_EQ(lines[1], "Warning: the movie is damaged; the PDF shows what could be read:");
  EXPECT_EQ(lines[2], "  • tag 12 at byte 40 is damaged: skipped");
  EXPECT_EQ(lines[3], "  • the movie ends 300 bytes early");
  EXPECT_EQ(lines[6], "  • w5");
  EXPECT_EQ(lines[7], "  …and 2 more");
}

TEST_F(Form1Test, DroppedMoviesAreConverted) {
  // notes.txt is not a movie; TWO.SWF is taken, so the extension check ignores case.
  const QStringList movies = Movies({"one.swf", "TWO.SWF", "notes.txt"});
  EXPECT_FALSE(DropOn(*form, {movies[2]})) << "a drag without movies is refused";
  EXPECT_EQ(converter.Calls(), 0);

  TSeenDone done;
  TModalScript script;
  script.Then(AnswerDone(done)).ThenWatchMessages();
  EXPECT_TRUE(DropOn(*form, movies));
  EXPECT_EQ(converter.Calls(), 0) << "the drop returns before the conversion starts";
  while (!script.Finished() && !script.TimedOut()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

  // With a drop, nothing runs the conversion inside the call, so the loop above pumps events until
  // the script finishes or times out.
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  ASSERT_EQ(converter.Calls(), 2);
  EXPECT_EQ(converter.CallList()[0].swfPath, dir.File("one.swf"));
  EXPECT_EQ(converter.CallList()[1].swfPath, dir.File("TWO.SWF"));
  // TWO.SWF becomes TWO.pdf: the stem keeps its case, while the new extension is lower case.
  EXPECT_EQ(done.rows, (QStringList{Q(dir.File("one.pdf")), Q(dir.File("TWO.pdf"))}));
}

TEST_F(Form1Test, NothingIsDroppedWhileAConversionRuns) {
  chosen = Movies({"one.swf"});
  // two.swf exists from the start but is only dropped while one.swf is held.
  const QStringList more = Movies({"two.swf"});
  converter.mode = TFakeConverter::TMode::WaitForRelease;
  bool dropTaken = true;
  TSeenDone done;
  TModalScript script;
  script.Then(ProgressShows("Movie 1 of 1: one.swf\nFrame 1 of 3"))
      .Then([&] {
        // The drop happens while the worker is held at frame 1 and must be refused; the release
        // afterwards lets the batch finish.
        dropTaken = DropOn(*form, more);
        converter.Release();
        return true;
      })
      .Then(AnswerDone(done));
  form->btn1->click();
  EXPECT_FALSE(dropTaken);
  EXPECT_EQ(converter.Calls(), 1);
}

TEST_F(Form1Test, ConvertLaterStartsFromTheEventLoop) {
  const QStringList movies = Movies({"given.swf"});
  // Only queues the movies; nothing runs until the event loop processes events below.
  form->ConvertLater(movies);
  EXPECT_EQ(converter.Calls(), 0);
  TSeenDone done;
  TModalScript script;
  script.Then(AnswerDone(done));
  while (!script.Finished() && !script.TimedOut()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(converter.LastCall().swfPath, dir.File("given.swf"));
  EXPECT_EQ(done.rows, QStringList{Q(dir.File("given.pdf"))});
}

TEST_F(Form1Test, MoviesQueuedWhileBusyFollowTheBatch) {
  const QStringList first = Movies({"one.swf", "two.swf"});
  const QStringList later = Movies({"three.swf"});
  // Two separate calls made before the event loop runs are expected to join into one batch.
  form->ConvertLater({first[0]});
  form->ConvertLater({first[1]});

  TSeenDone firstDone;
  TSeenDone laterDone;
  bool busyDuringMessage = false;
  TModalScript script;
  script
      .Then(AnswerDone(firstDone,
                       [&](gui::TDoneMessage&) {
                         // Busy must stay true while the done message is open; a movie queued at
                         // that point starts only after the message closes.
                         busyDuringMessage = form->Busy();
                         form->ConvertLater(later);
                       }))
      .Then(AnswerDone(laterDone))
      .ThenWatchMessages();
  while (!script.Finished() && !script.TimedOut()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Extra event passes let any pending queued work run, so Calls() and Busy() show the final
  // state.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_TRUE(busyDuringMessage);
  EXPECT_EQ(firstDone.rows, (QStringList{Q(dir.File("one.pdf")), Q(dir.File("two.pdf"))}))
      << "movies queued together are one batch";
  EXPECT_EQ(laterDone.rows, QStringList{Q(dir.File("three.pdf"))}) << "movies queued while busy follow";
  EXPECT_EQ(converter.Calls(), 3);
  EXPECT_FALSE(form->Busy());
}

TEST_F(Form1Test, ExistingPdfsAreReplacedOnlyWhenTheUserSaysSo) {
  chosen = Movies({"a.swf", "b.swf", "c.swf", "d.swf"});
  // c.pdf does not exist, so only a, b and d can raise a replace question.
  for (const char* pdf : {"a.pdf", "b.pdf", "d.pdf"}) Touch(dir.File(pdf), "old");

  TSeenBox first;
  TSeenBox second;
  TSeenDone done;
  TModalScript script;
  // "skip" keeps a.pdf; "replaceAll" on b.pdf also covers d.pdf, so no third question comes.
  script.Then(AnswerBox(first, "replaceQuestion", "skip"))
      .Then(AnswerBox(second, "replaceQuestion", "replaceAll"))
      .Then(AnswerDone(done))
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << "d.pdf is replaced without asking again";
  EXPECT_EQ(first.text, Q(dir.File("a.pdf")) + " exists already. Replace it?");
  EXPECT_EQ(first.icon, QMessageBox::Question);
  first.buttons.sort();
  EXPECT_EQ(first.buttons, (QStringList{"replace", "replaceAll", "skip"}));
  EXPECT_TRUE(second.text.startsWith(Q(dir.File("b.pdf"))));

  EXPECT_EQ(ReadFile(dir.File("a.pdf")), "old");
  for (const char* pdf : {"b.pdf", "c.pdf", "d.pdf"}) EXPECT_EQ(ReadFile(dir.File(pdf)), TFakeConverter::kWritten);
  // The three calls are for b, c and d; a.swf was skipped before conversion.
  ASSERT_EQ(converter.Calls(), 3);
  EXPECT_EQ(done.rows[0], Q(dir.File("a.pdf")) + " (kept as it was)");
  EXPECT_EQ(done.rows[1], Q(dir.File("b.pdf")));
}

TEST_F(Form1Test, TheLastQuestionOffersNoReplaceAllAndClosingItSkips) {
  chosen = Movies({"a.swf"});
  Touch(dir.File("a.pdf"), "old");
  TSeenBox question;
  TModalScript script;
  script.Then([&] {
    auto* box = TopModal<QMessageBox>();
    if (!box || !box->isVisible()) return false;
    question.buttons.clear();
    for (QAbstractButton* button : box->buttons()) question.buttons << button->objectName();
    // Escape closes the question without pressing a button, and that must count as skipping the
    // movie.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &escape);
    return true;
  });
  script.ThenWatchMessages();
  form->btn1->click();
  question.buttons.sort();
  EXPECT_EQ(question.buttons, (QStringList{"replace", "skip"}));
  EXPECT_EQ(converter.Calls(), 0);
  EXPECT_EQ(ReadFile(dir.File("a.pdf")), "old");
  EXPECT_TRUE(script.Unexpected().isEmpty()) << "nothing to report when every movie was skipped";
}

TEST_F(Form1Test, WindowStaysResponsiveAndShowsFramesWhileConverting) {
  converter.mode = TFakeConverter::TMode::WaitForRelease;
  // Five frames with the worker held after the third, so the progress dialog reads "Frame 3 of 5".
  converter.frames = 5;
  converter.releaseAfter = 3;
  chosen = Movies({"intro.swf"});

  // Paints of the main window while the worker is held.
  struct TPaintCounter : QObject {
    int paints = 0;
    // Counts paint events only; returning false lets every event still reach the window.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  form->installEventFilter(&counter);
  int paintsBefore = -1;
  bool buttonsWereDisabled = false;

  TSeenDone done;
  TModalScript script;
  script.Then(ProgressShows("Movie 1 of 1: intro.swf\nFrame 3 of 5"))
      .Then([&] {
        auto* progress = TopModal<QProgressDialog>();
        EXPECT_EQ(progress->maximum(), 5);
        EXPECT_EQ(progress->value(), 3);
        EXPECT_TRUE(progress->isModal());
        buttonsWereDisabled = !form->btn1->isEnabled() && !form->btnOptions->isEnabled();
        paintsBefore = counter.paints;
        // update() only schedules a paint. The next step waits until the count passes the value
        // taken here, which needs the main thread's event loop to run while the worker is held.
        form->update();
        return true;
      })
      .Then([&] { return counter.paints > paintsBefore; })
      .Then([&] {
        converter.Release();
        return true;
      })
      .Then(AnswerDone(done))
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished()) << "the window repaints while the worker is held";
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_TRUE(buttonsWereDisabled) << "no second conversion while one runs";
  EXPECT_TRUE(done.shown);
  // No progress dialog may be left once the batch has ended.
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
    // intro.pdf is never written by WaitForCancel, so each iteration starts without a replace
    // question.
    chosen = Movies({"intro.swf"});

    TModalScript script;
    script.Then(ProgressShows("Movie 1 of 1: intro.swf\nFrame 1 of 100"))
        .Then([&stop = stop] {
          stop(*TopModal<QProgressDialog>());
          return true;
        })
        .ThenWatchMessages();
    form->btn1->click();

    EXPECT_TRUE(script.Finished());
    // `converter` is shared across iterations and SawCancel is never reset, so only the first
    // iteration proves the cancel reached the converter.
    EXPECT_TRUE(converter.SawCancel());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    // WaitForCancel throws before writing, so no PDF may appear.
    EXPECT_FALSE(std::filesystem::exists(dir.File("intro.pdf")));
    EXPECT_TRUE(form->btn1->isEnabled());
    EXPECT_FALSE(form->Converting());
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(Form1Test, CancelInABatchKeepsWhatWasWrittenAndSaysWhatWasNot) {
  chosen = Movies({"one.swf", "two.swf", "three.swf"});
  Touch(dir.File("two.pdf"), "old");
  // two.pdf already exists, so a replace question comes before that movie and is answered with
  // "replace".
  converter.modeFor = {{"two.swf", TFakeConverter::TMode::WaitForCancel}};

  TSeenBox question;
  TSeenDone done;
  TModalScript script;
  script.Then(AnswerBox(question, "replaceQuestion", "replace"))
      .Then(ProgressShows("Movie 2 of 3: two.swf\nFrame 1 of 3"))
      .Then([] {
        // Presses the progress dialog's cancel button while two.swf waits for a cancel request.
        TopModal<QProgressDialog>()->findChild<QPushButton*>()->click();
        return true;
      })
      .Then(AnswerDone(done))
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(converter.Calls(), 2) << "the third movie is not started";
  EXPECT_EQ(ReadFile(dir.File("one.pdf")), TFakeConverter::kWritten);
  // Replacing was agreed, but the cancelled conversion must leave the old file in place.
  EXPECT_EQ(ReadFile(dir.File("two.pdf")), "old") << "the PDF that existed stays";
  EXPECT_FALSE(std::filesystem::exists(dir.File("three.pdf")));
  EXPECT_EQ(done.message, "The conversion was cancelled.");
  // Both the cancelled movie and the one never started are listed by their movie path with ": not
  // converted".
  EXPECT_EQ(done.rows, (QStringList{Q(dir.File("one.pdf")), Q(dir.File("two.swf")) + ": not converted",
                                    Q(dir.File("three.swf")) + ": not converted"}));
}

TEST_F(Form1Test, ErrorShowsItsTextAndTheWindowStaysUsable) {
  chosen = Movies({"damaged.swf"});
  converter.mode = TFakeConverter::TMode::Fail;
  // The failure text is expected as the box's details, under a fixed main text.
  converter.failure = dir.File("damaged.swf") + ": not a SWF movie";

  TSeenBox error;
  {
    // Its own scope ends this script before the second conversion's script is made.
    TModalScript failing;
    failing.Then(AnswerError(error)).ThenWatchMessages();
    form->btn1->click();
    EXPECT_TRUE(failing.Finished());
    EXPECT_TRUE(failing.Unexpected().isEmpty()) << "no completion message after an error";
  }
  EXPECT_EQ(error.text, "The movie could not be converted.");
  EXPECT_EQ(error.details, Q(converter.failure));
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QStringList{"OK"});
  EXPECT_FALSE(std::filesystem::exists(dir.File("damaged.pdf")));
  ASSERT_TRUE(form->btn1->isEnabled());

  // The next conversion works as usual.
  converter.mode = TFakeConverter::TMode::Write;
  chosen = Movies({"good.swf"});
  TSeenDone done;
  TModalScript working;
  working.Then(AnswerDone(done));
  form->btn1->click();
  EXPECT_TRUE(working.Finished());
  EXPECT_EQ(ReadFile(dir.File("good.pdf")), TFakeConverter::kWritten);
}

TEST_F(Form1Test, FailuresInABatchAreListedWithTheWrittenPdfs) {
  chosen = Movies({"good.swf", "bad.swf"});
  // Here a failure inside a batch is listed as a row of the done message, not as an error box.
  converter.modeFor = {{"bad.swf", TFakeConverter::TMode::Fail}};
  converter.failure = dir.File("bad.swf") + ": not a SWF movie";
  TSeenDone done;
  TModalScript script;
  script.Then(AnswerDone(done)).ThenWatchMessages();
  form->btn1->click();
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_EQ(done.message, "Conversion finished. Thanks for waiting.");
  EXPECT_EQ(done.rows, (QStringList{Q(dir.File("good.pdf")), Q(converter.failure)}));
}

TEST_F(Form1Test, MovieNamedLikeItsPdfIsNotOverwritten) {
  // A movie named movie.pdf would map to itself as its PDF; the window must refuse before
  // converting and leave the file's stub content.
  chosen = Movies({"movie.pdf"});
  TSeenBox error;
  TModalScript script;
  script.Then(AnswerError(error));
  form->btn1->click();

  EXPECT_EQ(converter.Calls(), 0);
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.details, Q(dir.File("movie.pdf")) + ": the PDF would replace the movie itself");
  EXPECT_EQ(ReadFile(dir.File("movie.pdf")), "FWS");
}

TEST_F(Form1Test, ClosingDuringAConversionCancelsItThenCloses) {
  converter.mode = TFakeConverter::TMode::WaitForCancel;
  converter.frames = 10;
  chosen = Movies({"intro.swf", "outro.swf"});
  bool stayedOpen = false;

  TModalScript script;
  script.Then(ProgressShows("Movie 1 of 2: intro.swf\nFrame 1 of 10"))
      .Then([&] {
        // close() during a conversion must keep the window visible while it asks the worker to
        // stop; it closes only after the worker ends.
        form->close();
        stayedOpen = form->isVisible();
        return true;
      })
      .ThenWatchMessages();
  form->btn1->click();

  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(stayedOpen) << "the window waits for the worker";
  EXPECT_TRUE(converter.SawCancel());
  // outro.swf is never started once the close cancelled the batch.
  EXPECT_EQ(converter.Calls(), 1);
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Form1Test, OptionsReachTheConversionAndAreRemembered) {
  testsupport::TempDir outputs;
  TModalScript script;
  script.Then([&] {
    auto* dialog = TopModal<QDialog>();
    if (!dialog || !dialog->isVisible() || dialog->objectName() != "optionsDialog") return false;
    dialog->findChild<QSpinBox*>("jpegQuality")->setValue(55);
    dialog->findChild<QComboBox*>("pageSize")->setCurrentIndex(2);  // A4
    // An output folder sends the PDF there instead of next to the movie.
    dialog->findChild<QLineEdit*>("outputFolder")->setText(Q(outputs.path()));
    dialog->accept();
    return true;
  });
  form->btnOptions->click();
  ASSERT_TRUE(script.Finished());

  chosen = Movies({"intro.swf"});
  TSeenDone done;
  TModalScript converting;
  converting.Then(AnswerDone(done));
  form->btn1->click();
  const TFakeConverter::TCall call = converter.LastCall();
  EXPECT_EQ(call.options.jpegQuality, 55);
  EXPECT_EQ(call.options.pageSize, app::PageSize::kA4);
  EXPECT_EQ(call.pdfPath, outputs.File("intro.pdf"));
  EXPECT_EQ(done.rows, QStringList{Q(outputs.File("intro.pdf"))});

  // A new window, as at the next start, has them.
  CreateForm();
  EXPECT_EQ(form->Options().conversion.jpegQuality, 55);
  EXPECT_EQ(form->Options().conversion.pageSize, app::PageSize::kA4);
  EXPECT_EQ(form->Options().outputFolder, Q(outputs.path()));
}

TEST_F(Form1Test, CancelledOptionsChangeNothing) {
  TModalScript script;
  script.Then([&] {
    auto* dialog = TopModal<QDialog>();
    if (!dialog || !dialog->isVisible() || dialog->objectName() != "optionsDialog") return false;
    dialog->findChild<QSpinBox*>("jpegQuality")->setValue(12);
    dialog->reject();
    return true;
  });
  form->btnOptions->click();
  EXPECT_TRUE(script.Finished());
  // 90 is the default JPEG quality; the rejected value of 12 reaches neither the options nor the
  // settings.
  EXPECT_EQ(form->Options().conversion.jpegQuality, 90);
  EXPECT_FALSE(QSettings().contains("conversion/jpegQuality"));
}

TEST_F(Form1Test, MissingOutputFolderIsAnErrorNamingIt) {
  // The window reads this key when it is built, so CreateForm runs after setting it.
  QSettings().setValue("output/folder", Q(dir.File("gone")));
  CreateForm();
  chosen = Movies({"intro.swf"});
  TSeenBox error;
  TModalScript script;
  script.Then(AnswerError(error));
  form->btn1->click();
  EXPECT_EQ(converter.Calls(), 0);
  // The missing folder must appear in the error details, and no conversion may start.
  EXPECT_TRUE(error.details.contains(Q(dir.File("gone")))) << error.details.toStdString();
}

TEST(Form1DefaultChooser, PicksMoviesThroughTheOpenDialog) {
  windowtest::OffscreenApplication();
  QSettings().clear();
  TFakeConverter converter;
  // Built without a chooser, so the window's own file dialog appears and the script has to drive
  // it.
  gui::TForm1 form(converter.Function());
  form.SetDesktop(std::make_unique<TRecordingDesktop>());
  form.show();
  testsupport::TempDir dir;
  for (const char* name : {"one.swf", "two.swf"}) Touch(dir.File(name));

  struct Case {
    bool accept;
    int calls;
  };
  // The cancelled case runs first, so no PDFs exist yet when the accepted case converts both
  // movies.
  for (const Case c : {Case{false, 0}, Case{true, 2}}) {
    SCOPED_TRACE(c.accept ? "accepted" : "cancelled");
    QStringList filters;
    TSeenDone done;
    TModalScript script;
    script.Then([&] {
      auto* dialog = TopModal<QFileDialog>();
      if (!dialog || !dialog->isVisible()) return false;
      filters = dialog->nameFilters();
      if (c.accept) {
        // As a user picks two files and presses Open.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_NE(name, nullptr) << "no file name field in the dialog";
        dialog->setDirectory(Q(dir.path()));
        // Quoted names separated by spaces pick several files at once in the widget-based
        // QFileDialog.
        if (name) name->setText("\"one.swf\" \"two.swf\"");
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
      return true;
    });
    // The done message is answered only when files were accepted; otherwise ThenWatchMessages
    // expects no message at all.
    if (c.accept) script.Then(AnswerDone(done));
    script.ThenWatchMessages();
    form.btn1->click();

    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join("; ").toStdString();
    EXPECT_EQ(filters, QStringList{"swf (*.swf)"});
    EXPECT_EQ(converter.Calls(), c.calls);
    EXPECT_EQ(std::filesystem::exists(dir.File("one.pdf")), c.accept);
    EXPECT_EQ(std::filesystem::exists(dir.File("two.pdf")), c.accept);
  }
}

}  // namespace
