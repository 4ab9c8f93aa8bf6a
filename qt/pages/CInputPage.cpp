#include "qt/pages/CInputPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <string>

#include "qt/frame/CaptureFrame.h"
#include "core/control/CaptureSource.h"
#include "core/settings/CaptureSettings.h"
#include "qt/pages/UpDownControl.h"

namespace {

// What each nudge button does to the frame, in pixels.
struct Nudge {
  int id;
  int dx, dy, dw, dh;
};

constexpr Nudge kNudges[] = {
    {ControlIds::kPositionUp, 0, -1, 0, 0},   {ControlIds::kPositionDown, 0, 1, 0, 0},
    {ControlIds::kPositionLeft, -1, 0, 0, 0}, {ControlIds::kPositionRight, 1, 0, 0, 0},
    {ControlIds::kSizeUp, 0, 0, 0, -1},       {ControlIds::kSizeDown, 0, 0, 0, 1},
    {ControlIds::kSizeLeft, 0, 0, -1, 0},     {ControlIds::kSizeRight, 0, 0, 1, 0},
};

}  // namespace

CInputPage::CInputPage(MessagePresenter& messages, CaptureFrame& frame, CaptureSettings& values,
                       PageHooks hooks, QWidget* parent)
    : QWidget(parent),
      frame_(frame),
      hooks_(std::move(hooks)),
      controls_(*DialogTemplates::Find(DialogIds::kInputPage), *this),
      values_(values),
      exchange_(messages) {
  exchange_.Number(*controls_.Control<QLineEdit>(ControlIds::kIntervalEdit), values_,
                   &CaptureSettings::StillCapInterval);
  exchange_.Number(*controls_.Control<QLineEdit>(ControlIds::kCountdownEdit), values_,
                   &CaptureSettings::StillCapTimer);
  exchange_.Check(*controls_.Control<QCheckBox>(ControlIds::kCursorCheck), values_.CheckCursorCap);

  connect(controls_.Control<QComboBox>(ControlIds::kSourceCombo), &QComboBox::activated, this,
          &CInputPage::OnTargetSelected);
  connect(controls_.Control<QCheckBox>(ControlIds::kCursorCheck), &QCheckBox::clicked, this,
          &CInputPage::OnCursorCheck);
  for (const Nudge& nudge : kNudges)
    connect(controls_.Control<QPushButton>(nudge.id), &QPushButton::clicked, this,
            [this, nudge] { frame_.NudgeFrame(nudge.dx, nudge.dy, nudge.dw, nudge.dh); });
}

void CInputPage::ShowValues() {
  auto* sources = controls_.Control<QComboBox>(ControlIds::kSourceCombo);
  sources->setCurrentIndex(values_.StillCapTarget >= 0 && values_.StillCapTarget < sources->count()
                               ? values_.StillCapTarget
                               : -1);
  controls_.Control<UpDownControl>(ControlIds::kIntervalSpin)
      ->ShowSetting(values_, &CaptureSettings::StillCapInterval);
  controls_.Control<UpDownControl>(ControlIds::kCountdownSpin)
      ->ShowSetting(values_, &CaptureSettings::StillCapTimer);

  UpdateData(false);
  ApplyTarget();
}

void CInputPage::OfferTargets(TargetSet targets) {
  auto* items = qobject_cast<QStandardItemModel*>(
      controls_.Control<QComboBox>(ControlIds::kSourceCombo)->model());
  for (int i = 0; i < items->rowCount(); ++i)
    items->item(i)->setEnabled(targets.Has(TargetOf(i)));
}

void CInputPage::ApplyTarget() {
  UpdateData(true);

  const bool onFrame = TargetOf(values_.StillCapTarget) == CaptureTarget::Frame;
  if (onFrame)
    frame_.ShowFrame();
  else
    frame_.HideFrame();
  for (const Nudge& nudge : kNudges)
    controls_.Control(nudge.id)->setEnabled(onFrame);

  // The source's name is its item's text; an unknown source leaves the status bar as it is.
  const auto* sources = controls_.Control<QComboBox>(ControlIds::kSourceCombo);
  if (values_.StillCapTarget >= 0 && values_.StillCapTarget < sources->count() &&
      hooks_.showSourceName)
    hooks_.showSourceName(sources->itemText(values_.StillCapTarget).toStdString());

  UpdateData(false);
}

void CInputPage::OnTargetSelected() {
  // Left while the source is still the previous one, joined once it is the new one.
  if (hooks_.leaveClipboard) hooks_.leaveClipboard();
  values_.StillCapTarget = controls_.Control<QComboBox>(ControlIds::kSourceCombo)->currentIndex();
  ApplyTarget();
  if (hooks_.joinClipboard) hooks_.joinClipboard();
  if (hooks_.setIdleButtons) hooks_.setIdleButtons();
}

void CInputPage::OnCursorCheck() {
  UpdateData(true);
  UpdateData(false);
}
