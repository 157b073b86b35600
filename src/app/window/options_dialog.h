#pragma once

// The "Options…" dialog: the choices the command line offers as options,
// for the window's conversions.

#include <QDialog>
#include <vector>

#include "app/window/options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace gui {

// An on/off choice of the conversion, offered as a check box.
struct TSwitchOption {
  const char* label;  // translated in the context gui::TOptionsDialog
  bool app::ConversionOptions::*member;
  const char* objectName;
};

// The switches the conversion honours, in the order the dialog lists them.
const std::vector<TSwitchOption>& OfferedSwitches();

class TOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  TOptionsDialog(const TWindowOptions& options, QWidget* parent,
                 const std::vector<TSwitchOption>& switches = OfferedSwitches());

  // The choices as the dialog shows them now.
  TWindowOptions Options() const;

 private:
  void ChooseFolder();

  TWindowOptions FOptions;
  QSpinBox* FJpegQuality;
  QComboBox* FPageSize;
  QLineEdit* FOutputFolder;
  std::vector<std::pair<TSwitchOption, QCheckBox*>> FSwitches;
};

}  // namespace gui
