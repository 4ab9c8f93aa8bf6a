/*
 * Moves the output settings between CaptureSettings, the working fields in values_ and the page's
 * controls. The constructor ties controls to fields through exchange_; from then on
 * UpdateData(true) reads the controls into the fields and UpdateData(false) shows the fields
 * again. Loading goes from settings to fields to controls, storing goes the other way, and the
 * click handlers read the controls before they act.
 */
#include "ui/COutputPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "image/FileNaming.h"
#include "settings/CaptureSettings.h"
#include "ui/UpDownControl.h"

namespace {

// Usable only with sequential naming on; the check box itself and the quality stay usable.
constexpr int kNamingControls[] = {
    ControlIds::kFolderEdit,     ControlIds::kBrowseButton, ControlIds::kPrefixEdit,
    ControlIds::kSubFolderCheck, ControlIds::kNumberEdit,   ControlIds::kNumberSpin,
    ControlIds::kBmpRadio,       ControlIds::kJpegRadio,
};

// Serves both the exchange's limits for the edit and the spin control's range, so typing and
// stepping keep to the same values.
constexpr uint32_t kQualityMin = 0, kQualityMax = 100;

QString StandardFolderDialog(QWidget* owner, const QString& title) {
  QFileDialog dialog(owner, title);
  dialog.setWindowModality(Qt::WindowModal);  // the frame stays usable meanwhile
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Cancelling gives the null QString, which OnBrowseFolder meets as an empty folder and takes as
  // no change.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

COutputPage::COutputPage(MessagePresenter& messages, PageHooks hooks, QWidget* parent)
    : QWidget(parent),
      hooks_(std::move(hooks)),
      controls_(*DialogTemplates::Find(DialogIds::kOutputPage), *this),
      exchange_(messages),
      browseFolder_(StandardFolderDialog) {
  // No format button is ticked until the settings give one.
  values_.naming.SeqStillFileType = -1;

  SequentialNaming& naming = values_.naming;
  exchange_.Check(*controls_.Control<QCheckBox>(ControlIds::kSequentialCheck),
                  naming.CheckSeqStillFile);
  exchange_.Number(*controls_.Control<QLineEdit>(ControlIds::kNumberEdit), naming.SeqStillFileCount,
                   0, kMaxSequenceNumber);
  exchange_.Text(*controls_.Control<QLineEdit>(ControlIds::kFolderEdit), naming.SeqStillFileDir);
  exchange_.Text(*controls_.Control<QLineEdit>(ControlIds::kPrefixEdit), naming.SeqStillFilePrefix);
  exchange_.Number(*controls_.Control<QLineEdit>(ControlIds::kQualityEdit), values_.JpegQuality,
                   kQualityMin, kQualityMax);
  exchange_.Radio(*controls_.RadioGroup(ControlIds::kBmpRadio), naming.SeqStillFileType);
  exchange_.Check(*controls_.Control<QCheckBox>(ControlIds::kSubFolderCheck),
                  naming.CheckStillFileSubDir);

  // QCheckBox::clicked comes from the user's click, not from setChecked, so showing the fields
  // through UpdateData(false) does not call OnSequentialCheck again.
  connect(controls_.Control<QCheckBox>(ControlIds::kSequentialCheck), &QCheckBox::clicked, this,
          &COutputPage::OnSequentialCheck);
  connect(controls_.Control<QPushButton>(ControlIds::kBrowseButton), &QPushButton::clicked, this,
          &COutputPage::OnBrowseFolder);
}

void COutputPage::LoadFromSettings(const CaptureSettings& settings) {
  SequentialNaming& naming = values_.naming;
  naming.CheckSeqStillFile = settings.CheckSeqStillFile;
  naming.SeqStillFileDir = settings.SeqStillFileDir;
  naming.CheckStillFileSubDir = settings.CheckStillFileSubDir;
  naming.SeqStillFilePrefix = settings.SeqStillFilePrefix;
  naming.SeqStillFileCount = static_cast<uint32_t>(settings.SeqStillFileCount);
  naming.SeqStillFileType = settings.SeqStillFileType;
  values_.JpegQuality = settings.JpegQuality;

  auto* number = controls_.Control<UpDownControl>(ControlIds::kNumberSpin);
  number->SetRange(0, kMaxSequenceNumber);
  number->SetPosition(naming.SeqStillFileCount);
  auto* quality = controls_.Control<UpDownControl>(ControlIds::kQualitySpin);
  quality->SetRange(kQualityMin, kQualityMax);
  quality->SetPosition(static_cast<uint32_t>(values_.JpegQuality));

  // Must come before EnableNamingControls: that begins by reading the controls, and would put
  // their old contents over the fields just loaded.
  UpdateData(false);
  EnableNamingControls();
}

void COutputPage::StoreToSettings(CaptureSettings& settings) {
  UpdateData(true);
  const SequentialNaming& naming = values_.naming;
  settings.CheckSeqStillFile = naming.CheckSeqStillFile;
  settings.SeqStillFileDir = naming.SeqStillFileDir;
  settings.CheckStillFileSubDir = naming.CheckStillFileSubDir;
  settings.SeqStillFilePrefix = naming.SeqStillFilePrefix;
  settings.SeqStillFileCount = static_cast<int32_t>(naming.SeqStillFileCount);
  settings.SeqStillFileType = naming.SeqStillFileType;
  settings.JpegQuality = values_.JpegQuality;
}

// Reads the check box through the exchange, then switches all of kNamingControls by it: with
// CheckSeqStillFile 0 the eight are disabled, with any other value usable.
void COutputPage::EnableNamingControls() {
  UpdateData(true);
  const bool sequential = values_.naming.CheckSeqStillFile != 0;
  for (int id : kNamingControls)
    controls_.Control(id)->setEnabled(sequential);
  UpdateData(false);
}

void COutputPage::OnSequentialCheck() {
  EnableNamingControls();
  // Called after EnableNamingControls has read the check box, so the hook finds the new state in
  // the fields; an unset hook is passed over.
  if (hooks_.setIdleButtons) hooks_.setIdleButtons();
}

void COutputPage::OnBrowseFolder() {
  // Takes in what was typed in the other controls, since showing all the fields again at the end
  // would otherwise put older values over it.
  UpdateData(true);
  const QString folder = browseFolder_(this, QString::fromUtf8(kBrowseTitle));
  if (folder.isEmpty()) return;
  values_.naming.SeqStillFileDir = folder.toStdString();
  UpdateData(false);
}
