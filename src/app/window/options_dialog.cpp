/*
 * Builds the options dialog from a TWindowOptions and reads the choices back. Options starts from
 * a copy of the given options and overwrites only the fields the controls cover, so any other
 * field passes through unchanged. The check boxes come from a list of TSwitchOption entries, each
 * pointing at a bool member of app::ConversionOptions, so adding an entry to the list adds a
 * switch.
 */
#include "app/window/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace gui {

namespace {

constexpr int kMinimumWidth = 420;

}  // namespace

const std::vector<TSwitchOption>& OfferedSwitches() {
  // The labels are only marked for translation here; the constructor translates them with tr in
  // the TOptionsDialog context.
  static const std::vector<TSwitchOption> switches = {
      {QT_TRANSLATE_NOOP("gui::TOptionsDialog", "Searchable text layer"), &app::ConversionOptions::textLayer,
       "textLayer"},
      {QT_TRANSLATE_NOOP("gui::TOptionsDialog", "Vector pages"), &app::ConversionOptions::vector, "vector"},
  };
  return switches;
}

TOptionsDialog::TOptionsDialog(const TWindowOptions& options, QWidget* parent,
                               const std::vector<TSwitchOption>& switches)
    : QDialog(parent),
      FOptions(options),
      FJpegQuality(new QSpinBox(this)),
      FPageSize(new QComboBox(this)),
      FOutputFolder(new QLineEdit(this)) {
  setObjectName(QStringLiteral("optionsDialog"));
  setWindowTitle(tr("Options"));
  // Room for a folder's path.
  setMinimumWidth(kMinimumWidth);
  auto* form = new QFormLayout(this);

  FJpegQuality->setObjectName(QStringLiteral("jpegQuality"));
  FJpegQuality->setRange(kLowestJpegQuality, kHighestJpegQuality);
  FJpegQuality->setValue(options.conversion.jpegQuality);
  form->addRow(tr("JPEG quality:"), FJpegQuality);

  FPageSize->setObjectName(QStringLiteral("pageSize"));
  for (const TPageSizeChoice& choice : kPageSizeChoices) {
    // Each item carries its page size as an int, and both the initial selection and Options read
    // that value back.
    FPageSize->addItem(PageSizeLabel(choice), static_cast<int>(choice.size));
  }
  FPageSize->setCurrentIndex(FPageSize->findData(static_cast<int>(options.conversion.pageSize)));
  form->addRow(tr("Page size:"), FPageSize);

  FOutputFolder->setObjectName(QStringLiteral("outputFolder"));
  FOutputFolder->setPlaceholderText(tr("next to each movie"));
  FOutputFolder->setClearButtonEnabled(true);
  FOutputFolder->setText(options.outputFolder);
  auto* choose = new QPushButton(tr("Choose…"), this);
  choose->setObjectName(QStringLiteral("chooseFolder"));
  connect(choose, &QPushButton::clicked, this, &TOptionsDialog::ChooseFolder);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(FOutputFolder, 1);
  folderRow->addWidget(choose);
  form->addRow(tr("Save the PDFs:"), folderRow);

  for (const TSwitchOption& option : switches) {
    auto* box = new QCheckBox(tr(option.label), this);
    box->setObjectName(QLatin1String(option.objectName));
    // The member pointer reads the matching bool of the given options, for example textLayer for
    // the first switch.
    box->setChecked(options.conversion.*option.member);
    form->addRow(box);
    // Each option is kept together with its box so that Options can write the box's state back
    // through the same member pointer.
    FSwitches.emplace_back(option, box);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

TWindowOptions TOptionsDialog::Options() const {
  TWindowOptions options = FOptions;
  options.conversion.jpegQuality = FJpegQuality->value();
  options.conversion.pageSize = static_cast<app::PageSize>(FPageSize->currentData().toInt());
  // Surrounding spaces are dropped, so a field holding only spaces reads as empty, which means
  // next to each movie.
  options.outputFolder = FOutputFolder->text().trimmed();
  for (const auto& [option, box] : FSwitches) options.conversion.*option.member = box->isChecked();
  return options;
}

void TOptionsDialog::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Save the PDFs in"), FOutputFolder->text());
  // A cancelled folder dialog returns an empty path, which keeps what the field held.
  if (!folder.isEmpty()) FOutputFolder->setText(folder);
}

}  // namespace gui
