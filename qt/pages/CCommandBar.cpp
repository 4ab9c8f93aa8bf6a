#include "qt/pages/CCommandBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QToolBar>

#include "core/control/CommandIds.h"
#include "core/control/UserDialogs.h"
#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"
#include "qt/pages/DialogBuilder.h"
#include "qt/widgets/QtText.h"
#include "qt/windows/ProgramImages.h"

namespace {

struct ToolbarEntry {
  int command;  // 0: a separator
  bool check;
  int tip;  // string table id
};

constexpr ToolbarEntry kToolbarA[] = {{kCommandFileName, false, StringTable::kFileNameTip}};
constexpr ToolbarEntry kToolbarB[] = {
    {kCommandStart, false, StringTable::kStartTip},
    {0, false, 0},
    {kCommandStop, false, StringTable::kStopTip},
    {0, false, 0},
    {0, false, 0},
    {kCommandContinuous, true, StringTable::kContinuousTip},
    {0, false, 0},
    {kCommandTimer, true, StringTable::kTimerTip},
    {0, false, 0},
};

}  // namespace

CCommandBar::CCommandBar(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
  builder_ = std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kCommandBar), *this);
  edit_ = builder_->Control<QLineEdit>(ControlIds::kFileNameEdit);
}

CCommandBar::~CCommandBar() = default;

QAction* CCommandBar::Command(int id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second;
}

void CCommandBar::CreateToolbars() {
  auto build = [this](std::span<const ToolbarEntry> entries) {
    auto* toolbar = new QToolBar(this);
    toolbar->setIconSize(QSize(16, 15));
    toolbar->setFloatable(false);
    toolbar->setMovable(false);
    for (const ToolbarEntry& entry : entries) {
      if (entry.command == 0) {
        toolbar->addSeparator();
        continue;
      }
      QAction* action = toolbar->addAction(QIcon(ProgramImages::ToolbarImage(entry.command)),
                                           QtText::Caption(entry.tip));
      action->setCheckable(entry.check);
      action->setProperty("controlId", entry.command);
      // A screen reader's Toggle checks the button alone, not its action: the action, and the
      // mode that follows it, take the button's state however it changed.
      if (entry.check)
        connect(qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action)),
                &QAbstractButton::toggled, action, &QAction::setChecked);
      commands_[entry.command] = action;
    }
    toolbar->show();
    return toolbar;
  };
  toolbarA_ = build(kToolbarA);
  toolbarB_ = build(kToolbarB);
  // A at the top edge beside the edit, B along the bottom edge.
  const QRect editRect = edit_->geometry();
  toolbarA_->setGeometry(0, 0, editRect.left(), editRect.bottom() + 1 + 4);
  const int heightB = toolbarB_->sizeHint().height();
  toolbarB_->setGeometry(0, height() - heightB, width(), heightB);

  connect(Command(kCommandFileName), &QAction::triggered, this, [this] { OnChooseFileName(); });
}

void CCommandBar::OnChooseFileName() {
  if (const std::optional<std::string> chosen = dialogs_.ChooseFileName())
    edit_->setText(QtText::FromUtf8(*chosen));
}

std::string CCommandBar::FileNameText() const {
  return edit_->text().toStdString();
}

void CCommandBar::SetFileNameText(const std::string& text) {
  edit_->setText(QtText::FromUtf8(text));
}

void CCommandBar::SetFileNameEnabled(bool enabled) {
  edit_->setEnabled(enabled);
  if (QAction* button = Command(kCommandFileName)) button->setEnabled(enabled);
}

void CCommandBar::SetCommandEnabled(int command, bool enabled) {
  if (QAction* button = Command(command)) button->setEnabled(enabled);
}
