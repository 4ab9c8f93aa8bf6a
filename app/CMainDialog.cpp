#include "app/CMainDialog.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>

#include "app/CAboutDialog.h"
#include "app/CCommandBar.h"
#include "app/ProgramImages.h"
#include "capture/CCaptureWindow.h"
#include "capture/CaptureFrame.h"
#include "capture/ClipboardTrigger.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "settings/SettingsStore.h"
#include "ui/CInputPage.h"
#include "ui/COutputPage.h"
#include "ui/CPreviewPage.h"
#include "ui/CPreviewPane.h"
#include "ui/CommandIds.h"
#include "ui/DialogBuilder.h"
#include "ui/MessageGate.h"
#include "ui/MessageTexts.h"
#include "ui/QtMessagePresenter.h"
#include "ui/QtTimerHost.h"
#include "ui/SoundPlayer.h"
#include "ui/WindowPlacement.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum Tab { kMainTab = 0, kInputTab = 1, kOutputTab = 2 };

// The status bar's first part ends this far from the left edge.
constexpr int kRunStatusWidth = 120;

}  // namespace

CMainDialog::CMainDialog(std::string settingsPath, MessagePresenter* messages, QWidget* parent,
                         const bool* endAsked)
    : QDialog(parent), settingsPath_(std::move(settingsPath)), messages_(messages) {
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<QtMessagePresenter>(this);
    messages_ = ownMessages_.get();
  }
  gate_ = std::make_unique<MessageGate>(*messages_, endAsked);
  messages_ = gate_.get();
  controls_ = std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kMain), *this);
  setWindowIcon(ProgramImages::ProgramIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

  // The tab strip on top of a panel that frames the pages.
  tabs_ = controls_->Control<QTabBar>(ControlIds::kTabControl);
  const QRect tabRect = controls_->RectOf(ControlIds::kTabControl);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  tabs_->addTab(QStringLiteral("メイン"));
  tabs_->addTab(QStringLiteral("入力"));
  tabs_->addTab(QStringLiteral("出力"));
  const int stripHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(tabRect.x(), tabRect.y(), tabRect.width(), stripHeight);
  panel->setGeometry(tabRect.adjusted(0, stripHeight - 1, 0, 0));
  panel->lower();

  previewPage_ = new CPreviewPage(this);
  PlaceChild(*previewPage_, DialogIds::kPreviewPage);
  previewPane_ = std::make_unique<CPreviewPane>();

  settings_ = LoadSettings(settingsPath_);

  // The main window opens in the middle of the screen and the frame beside it.
  const QRect area = WindowPlacement::StartScreenArea();
  move(WindowPlacement::CentredIn(area, size()));
  captureWindow_ = std::make_unique<CCaptureWindow>(
      CreateScreenDevice(), settings_.StillCapTarget == TargetFrame,
      WindowPlacement::Beside(QRect(pos(), size()), CaptureFrame::FirstSize(), area));
  PageHooks hooks;
  hooks.showSourceName = [this](std::string_view name) { sourceName_->setText(FromUtf8(name)); };
  hooks.setIdleButtons = [this] {
    if (commandBar_) commandBar_->Controller().SetIdleButtons();
  };
  hooks.joinClipboard = [this] { JoinClipboardChain(); };
  hooks.leaveClipboard = [this] { LeaveClipboardChain(); };
  inputPage_ = new CInputPage(*messages_, &captureWindow_->Frame(), hooks, this);
  outputPage_ = new COutputPage(*messages_, hooks, this);
  PlaceChild(*inputPage_, DialogIds::kInputPage);
  PlaceChild(*outputPage_, DialogIds::kOutputPage);
  inputPage_->hide();
  outputPage_->hide();
  sounds_ = CreateSoundPlayer();
  timers_ = std::make_unique<QtTimerHost>([this](int id) {
    if (commandBar_) commandBar_->Controller().OnCaptureTimer(id);
  });
  commandBar_ = new CCommandBar(
      {*captureWindow_, image_, writer_, *previewPane_, *sounds_, *messages_, *timers_, *this},
      inputPage_->Values(), outputPage_->Values(), this);
  PlaceChild(*commandBar_, DialogIds::kCommandBar);

  // The status bar's two sunken parts meet at kRunStatusWidth; each text starts just inside its
  // part, so that the longest of them fits in the dialog font.
  const int statusHeight = fontMetrics().height() + 8;
  auto statusPart = [this, statusHeight](int left, int right) {
    auto* part = new QLabel(this);
    part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part->setIndent(1);
    part->setGeometry(left, height() - statusHeight, right - left, statusHeight);
    return part;
  };
  runStatus_ = statusPart(0, kRunStatusWidth);
  sourceName_ = statusPart(kRunStatusWidth, width());

  previewPage_->InitPreview(*previewPane_);
  inputPage_->LoadFromSettings(settings_);
  outputPage_->LoadFromSettings(settings_);
  commandBar_->CreateToolbars();

  connect(tabs_, &QTabBar::currentChanged, this, &CMainDialog::OnTabChanged);
  clipboardTrigger_ = std::make_unique<ClipboardTrigger>(
      clock_, captureWindow_->Clipboard(),
      [this] { return commandBar_->Controller().CaptureAndSave(); });
  JoinClipboardChain();
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::PlaceChild(QWidget& child, int dialogId) {
  child.move(controls_->RectOf(dialogId).topLeft());
}

bool CMainDialog::ValidateTab(int index) {
  switch (index) {
    case kInputTab:
      return inputPage_->UpdateData(true);
    case kOutputTab:
      return outputPage_->UpdateData(true);
    default:
      return true;  // the preview page and the command bar check nothing
  }
}

void CMainDialog::ShowTab(int index, bool shown) {
  switch (index) {
    case kMainTab:
      previewPage_->setVisible(shown);
      commandBar_->setVisible(shown);
      break;
    case kInputTab:
      if (!shown) inputPage_->UpdateData(false);
      inputPage_->setVisible(shown);
      break;
    case kOutputTab:
      if (!shown) outputPage_->UpdateData(false);
      outputPage_->setVisible(shown);
      break;
  }
}

void CMainDialog::OnTabChanged(int index) {
  // The strip goes back to the tab being left before anything is painted, and moves on only once
  // its page has passed its check: a refused change never shows the other tab selected.
  const QSignalBlocker quiet(tabs_);
  tabs_->setCurrentIndex(previousTab_);
  if (!ValidateTab(previousTab_)) return;
  tabs_->setCurrentIndex(index);
  ShowTab(previousTab_, false);
  ShowTab(index, true);
  previousTab_ = index;
}

void CMainDialog::done(int result) {
  Shutdown();
  QDialog::done(result);
}

void CMainDialog::CommitSettings() {
  if (shutDown_) return;
  inputPage_->StoreToSettings(settings_);
  outputPage_->StoreToSettings(settings_);
  SaveStoredSettings();
}

void CMainDialog::SaveStoredSettings() {
  // Said once: a logout that saved in vain comes back to it when the window closes.
  if (!SaveSettings(settings_, settingsPath_) && !saveFailureShown_) {
    saveFailureShown_ = true;
    messages_->Show(MessageTexts::kSettingsNotSaved, MessageStyle::Exclamation);
  }
}

void CMainDialog::EndWithoutAsking() {
  gate_->Close();
  reject();
}

void CMainDialog::SaveWithoutAsking() {
  gate_->Close();
  CommitSettings();
}

void CMainDialog::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  inputPage_->StoreToSettings(settings_);
  outputPage_->StoreToSettings(settings_);
  // Left before the save, whose message may be on view a while.
  LeaveClipboardChain();
  SaveStoredSettings();
  // A run ends with the window; the picture's block goes now.
  timers_->StopTimer(CaptureController::kContinuousTimer);
  timers_->StopTimer(CaptureController::kCountdownTimer);
  image_ = CapturedImage();
}

void CMainDialog::JoinClipboardChain() {
  if (clipboardTrigger_ == nullptr || inputPage_->Values().StillCapTarget != TargetClipboard)
    return;
  QObject::disconnect(clipboardChanges_);
  clipboardTrigger_->Join();
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboardChanges_ = connect(clipboard, &QClipboard::dataChanged, this,
                                [this] { clipboardTrigger_->OnClipboardChanged(); });
}

void CMainDialog::LeaveClipboardChain() {
  if (clipboardTrigger_ == nullptr || inputPage_->Values().StillCapTarget != TargetClipboard)
    return;
  QObject::disconnect(clipboardChanges_);
  clipboardTrigger_->Leave();
}

bool CMainDialog::InClipboardChain() const {
  return clipboardTrigger_ != nullptr && clipboardTrigger_->Joined();
}

void CMainDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowAbout();
    return;
  }
  // Enter on the window's own controls closes it as the close box does; the pages and the
  // command bar keep Enter to themselves.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The window manager's menu is not ours to extend: the version item lives here.
  const std::string_view item = StringTable::Load(StringTable::kAboutItem);
  if (item.empty()) return;
  QMenu menu(this);
  menu.addAction(FromUtf8(item), this, &CMainDialog::ShowAbout);
  menu.exec(event->globalPos());
}

void CMainDialog::ShowAbout() {
  CAboutDialog about(this);
  about.setWindowModality(Qt::WindowModal);
  about.exec();
}

std::string CMainDialog::FileNameText() const {
  return commandBar_->FileNameEdit().text().toStdString();
}

void CMainDialog::SetFileNameText(const std::string& text) {
  commandBar_->FileNameEdit().setText(QString::fromStdString(text));
}

void CMainDialog::SetFileNameEnabled(bool enabled) {
  commandBar_->FileNameEdit().setEnabled(enabled);
  if (QAction* button = commandBar_->Command(kCommandFileName)) button->setEnabled(enabled);
}

void CMainDialog::SetTabsEnabled(bool enabled) {
  tabs_->setEnabled(enabled);
}

void CMainDialog::SetCommandEnabled(int command, bool enabled) {
  if (QAction* button = commandBar_->Command(command)) button->setEnabled(enabled);
}

void CMainDialog::SetStatusText(std::string_view text) {
  runStatus_->setText(FromUtf8(text));
}

void CMainDialog::RefreshOutputPage() {
  outputPage_->UpdateData(false);
}
