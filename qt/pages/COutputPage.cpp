#include "qt/pages/COutputPage.h"

#include <QCheckBox>
#include <QPushButton>

#include "core/control/UserDialogs.h"
#include "core/resources/StringTable.h"
#include "core/session/PageCommands.h"
#include "core/settings/CaptureSettings.h"

namespace {

// Usable only with sequential naming on; the check box itself and the quality stay usable.
constexpr int kNamingControls[] = {
    ControlIds::kFolderEdit,     ControlIds::kBrowseButton, ControlIds::kPrefixEdit,
    ControlIds::kSubFolderCheck, ControlIds::kNumberEdit,   ControlIds::kNumberSpin,
    ControlIds::kBmpRadio,       ControlIds::kJpegRadio,    ControlIds::kPngRadio,
};

}  // namespace

COutputPage::COutputPage(UserDialogs& dialogs, CaptureSettings& values, PageCommands& commands,
                         QWidget* parent)
    : QWidget(parent),
      commands_(commands),
      controls_(*DialogTemplates::Find(DialogIds::kOutputPage), *this),
      values_(values),
      dialogs_(dialogs),
      exchange_(dialogs, controls_, DialogIds::kOutputPage, values_) {
  connect(controls_.Control<QCheckBox>(ControlIds::kSequentialCheck), &QCheckBox::clicked, this,
          &COutputPage::OnSequentialCheck);
  connect(controls_.Control<QPushButton>(ControlIds::kBrowseButton), &QPushButton::clicked, this,
          &COutputPage::OnBrowseFolder);
}

void COutputPage::ShowValues() {
  exchange_.ShowValues();
  EnableNamingControls();
}

void COutputPage::EnableNamingControls() {
  UpdateData(true);
  const bool sequential = values_.CheckSeqStillFile != 0;
  for (int id : kNamingControls)
    controls_.Control(id)->setEnabled(sequential);
  UpdateData(false);
}

void COutputPage::OnSequentialCheck() {
  EnableNamingControls();
  commands_.ValuesChanged();
}

void COutputPage::OnBrowseFolder() {
  UpdateData(true);
  const std::optional<std::string> folder =
      dialogs_.ChooseFolder(StringTable::Load(StringTable::kBrowseTitle));
  if (!folder || folder->empty()) return;
  values_.SeqStillFileDir = *folder;
  UpdateData(false);
}
