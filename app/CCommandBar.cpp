/*
 * Builds the file-name edit from a dialog template and the two toolbars from constant tables, and
 * routes their buttons to the capture controller or to the save dialog. The toolbars are a
 * separate step after construction: CreateToolbars fills the command map that Command searches,
 * and it places the toolbars around the edit the constructor made. A name picked in the dialog
 * only goes into the edit; no file is written here.
 */
#include "app/CCommandBar.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolBar>

#include "app/ProgramImages.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "ui/CommandIds.h"
#include "ui/DialogBuilder.h"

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

struct FileType {
  const char* filter;
  const char* suffix;  // what a bare name typed under the filter gets
};

constexpr FileType kFileTypes[] = {{"BMPファイル (*.bmp)", "bmp"}, {"JPEGファイル (*.jpg)", "jpg"}};

std::optional<QString> AskForFileName(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const FileType& type : kFileTypes)
    filters << QString::fromUtf8(type.filter);
  dialog.setNameFilters(filters);
  // Set by hand for the first filter, because filterSelected reports only a later choice by the
  // user.
  dialog.setDefaultSuffix(QString::fromLatin1(kFileTypes[0].suffix));
  // Keeps the suffix in step with the filter: "shot" typed under the JPEG filter comes back as
  // "shot.jpg".
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& chosen) {
                     for (const FileType& type : kFileTypes)
                       if (chosen == QString::fromUtf8(type.filter))
                         dialog.setDefaultSuffix(QString::fromLatin1(type.suffix));
                   });
  dialog.selectFile(QStringLiteral("glimmerbox"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

CCommandBar::CCommandBar(CaptureServices services, InputValues& input, OutputValues& output,
                         QWidget* parent)
    : QWidget(parent), chooseFile(AskForFileName), controller_(services, input, output) {
  // The controller is already constructed here while edit_ is still null, so its constructor must
  // not reach for the edit.
  builder_ = std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kCommandBar), *this);
  edit_ = builder_->Control<QLineEdit>(ControlIds::kFileNameEdit);
}

CCommandBar::~CCommandBar() = default;

// Null for an id without a button, and for every id until CreateToolbars has run.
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
      // Separators skip the map, so 0 never becomes a command that can be looked up.
      if (entry.command == 0) {
        toolbar->addSeparator();
        continue;
      }
      QAction* action = toolbar->addAction(QIcon(ProgramImages::ToolbarImage(entry.command)),
                                           QString::fromUtf8(StringTable::Load(entry.tip).data(),
                                                             StringTable::Load(entry.tip).size()));
      action->setCheckable(entry.check);
      action->setProperty("controlId", entry.command);
      commands_[entry.command] = action;
    }
    toolbar->show();
    return toolbar;
  };
  toolbarA_ = build(kToolbarA);
  toolbarB_ = build(kToolbarB);
  // A at the top edge beside the edit, B along the bottom edge.
  const QRect editRect = edit_->geometry();
  // QRect::bottom() is the last row inside the edit, hence the 1 before the margin of 4: an edit
  // at top 3, 12 high, has bottom 14 and gives a height of 19.
  toolbarA_->setGeometry(0, 0, editRect.left(), editRect.bottom() + 1 + 4);
  const int heightB = toolbarB_->sizeHint().height();
  toolbarB_->setGeometry(0, height() - heightB, width(), heightB);

  // These lookups are used unchecked: each id connected here must keep its entry in kToolbarA or
  // kToolbarB.
  connect(Command(kCommandFileName), &QAction::triggered, this, [this] { OnChooseFileName(); });
  connect(Command(kCommandStart), &QAction::triggered, this, [this] { controller_.OnStart(); });
  connect(Command(kCommandStop), &QAction::triggered, this, [this] { controller_.StopAll(); });
  connect(Command(kCommandContinuous), &QAction::triggered, this,
          [this] { controller_.OnToggleContinuous(); });
  connect(Command(kCommandTimer), &QAction::triggered, this,
          [this] { controller_.OnToggleTimer(); });
  // Comes last, when all the buttons are in the map and can be found by id.
  controller_.SetIdleButtons();
}

void CCommandBar::OnChooseFileName() {
  // Passing window() makes the dialog modal to the whole main window; cancelling leaves the edit's
  // text as it was.
  if (std::optional<QString> chosen = chooseFile(window())) edit_->setText(*chosen);
}
