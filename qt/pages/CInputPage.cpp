#include "qt/pages/CInputPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <string>

#include "core/control/CaptureSource.h"
#include "core/session/PageCommands.h"
#include "core/settings/CaptureSettings.h"
#include "qt/frame/CaptureFrame.h"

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
                       PageCommands& commands, QWidget* parent)
    : QWidget(parent),
      frame_(frame),
      commands_(commands),
      controls_(*DialogTemplates::Find(DialogIds::kInputPage), *this),
      values_(values),
      exchange_(messages, controls_, DialogIds::kInputPage, values_) {
  connect(controls_.Control<QComboBox>(ControlIds::kSourceCombo), &QComboBox::activated, this,
          &CInputPage::OnTargetSelected);
  connect(controls_.Control<QCheckBox>(ControlIds::kCursorCheck), &QCheckBox::clicked, this,
          &CInputPage::OnCursorCheck);
  for (const Nudge& nudge : kNudges)
    connect(controls_.Control<QPushButton>(nudge.id), &QPushButton::clicked, this,
            [this, nudge] { frame_.NudgeFrame(nudge.dx, nudge.dy, nudge.dw, nudge.dh); });
}

void CInputPage::ShowValues() {
  exchange_.ShowValues();
  ApplyTarget();
}

void CInputPage::OfferTargets(TargetSet targets) {
  exchange_.OfferTargets(targets);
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
  if (values_.StillCapTarget >= 0 && values_.StillCapTarget < sources->count())
    commands_.ShowSourceName(sources->itemText(values_.StillCapTarget).toStdString());

  UpdateData(false);
}

void CInputPage::OnTargetSelected() {
  commands_.SelectTarget(exchange_.Picked(ControlIds::kSourceCombo), [this] { ApplyTarget(); });
}

void CInputPage::OnCursorCheck() {
  UpdateData(true);
  UpdateData(false);
}
