#include "qt/windows/CMainDialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>

#include "qt/windows/CAboutDialog.h"
#include "qt/pages/CCommandBar.h"
#include "qt/app/PlatformLoader.h"
#include "qt/windows/ProgramImages.h"
#include "qt/app/CaptureAssembly.h"
#include "qt/frame/CaptureFrame.h"
#include "core/control/CaptureController.h"
#include "core/control/ClipboardTrigger.h"
#include "core/control/CommandIds.h"
#include "core/control/DialogGate.h"
#include "core/control/SoundPlayer.h"
#include "core/image/OutputFile.h"
#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"
#include "core/settings/SettingsStore.h"
#include "qt/pages/CInputPage.h"
#include "qt/pages/COutputPage.h"
#include "qt/pages/CPreviewPage.h"
#include "qt/pages/DialogBuilder.h"
#include "devices/pulse/PulseSoundPlayer.h"
#include "qt/widgets/CPreviewPane.h"
#include "qt/widgets/QtTimerHost.h"
#include "qt/widgets/WindowPlacement.h"

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum Tab { kMainTab = 0, kInputTab = 1, kOutputTab = 2 };

// The status bar's first part ends this far from the left edge.
constexpr int kRunStatusWidth = 120;

}  // namespace

CMainDialog::CMainDialog(std::string settingsPath, const DialogsFor& dialogsFor, QWidget* parent,
                         const bool* endAsked)
    : QDialog(parent),
      settingsPath_(std::move(settingsPath)),
      shownDialogs_(dialogsFor(*this)),
      dialogs_(std::make_unique<DialogGate>(*shownDialogs_, endAsked)),
      // When the settings file was last written is when the counter was last saved.
      writer_(LastChanged(settingsPath_)) {
  controls_ = std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kMain), *this);
  setWindowIcon(ProgramImages::ProgramIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

  // The tab strip on top of a panel that frames the pages.
  tabs_ = controls_->Control<QTabBar>(ControlIds::kTabControl);
  const QRect tabRect = controls_->RectOf(ControlIds::kTabControl);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  for (int tab : {StringTable::kMainTab, StringTable::kInputTab, StringTable::kOutputTab})
    tabs_->addTab(FromUtf8(StringTable::Load(tab)));
  const int stripHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(tabRect.x(), tabRect.y(), tabRect.width(), stripHeight);
  panel->setGeometry(tabRect.adjusted(0, stripHeight - 1, 0, 0));
  panel->lower();

  previewPage_ = std::make_unique<CPreviewPage>(this);
  PlaceChild(*previewPage_, DialogIds::kPreviewPage);
  previewPane_ = std::make_unique<CPreviewPane>();

  settings_ = LoadSettings(settingsPath_);
  values_ = settings_;
  loadedCount_ = settings_.SeqStillFileCount;

  // The main window opens in the middle of the screen and the frame beside it.
  const QRect area = WindowPlacement::StartScreenArea();
  move(WindowPlacement::CentredIn(area, size()));
  capture_ = std::make_unique<CaptureAssembly>(
      LoadPlatformDevices(), clock_, TargetOf(settings_.StillCapTarget) == CaptureTarget::Frame,
      WindowPlacement::Beside(QRect(pos(), size()), CaptureFrame::FirstSize(), area));
  PageHooks hooks;
  hooks.showSourceName = [this](std::string_view name) { sourceName_->setText(FromUtf8(name)); };
  hooks.setIdleButtons = [this] { controller_->SetIdleButtons(); };
  hooks.joinClipboard = [this] { JoinClipboardChain(); };
  hooks.leaveClipboard = [this] { LeaveClipboardChain(); };
  inputPage_ = std::make_unique<CInputPage>(*dialogs_, capture_->Frame(), values_, hooks, this);
  inputPage_->OfferTargets(capture_->Engine().SupportedTargets());
  outputPage_ = std::make_unique<COutputPage>(*dialogs_, values_, hooks, this);
  PlaceChild(*inputPage_, DialogIds::kInputPage);
  PlaceChild(*outputPage_, DialogIds::kOutputPage);
  inputPage_->hide();
  outputPage_->hide();
  sounds_ = CreateSoundPlayer();
  timers_ = std::make_unique<QtTimerHost>([this](int id) { controller_->OnCaptureTimer(id); });
  commandBar_ = std::make_unique<CCommandBar>(*dialogs_, this);
  PlaceChild(*commandBar_, DialogIds::kCommandBar);
  controller_ = std::make_unique<CaptureController>(
      CaptureServices{capture_->Engine(), image_, writer_, *previewPane_, *sounds_, *dialogs_,
                      *timers_, *commandBar_, *this, failures_},
      values_);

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
  inputPage_->ShowValues();
  outputPage_->ShowValues();
  commandBar_->CreateToolbars();
  CaptureController& controller = *controller_;
  connect(commandBar_->Command(kCommandStart), &QAction::triggered, this,
          [&controller] { controller.OnStart(); });
  connect(commandBar_->Command(kCommandStop), &QAction::triggered, this,
          [&controller] { controller.StopAll(); });
  connect(commandBar_->Command(kCommandContinuous), &QAction::toggled, this,
          [&controller](bool on) { controller.SetContinuousToggle(on); });
  connect(commandBar_->Command(kCommandTimer), &QAction::toggled, this,
          [&controller](bool on) { controller.SetTimerToggle(on); });
  controller.SetIdleButtons();

  connect(tabs_, &QTabBar::currentChanged, this, &CMainDialog::OnTabChanged);
  clipboardTrigger_ =
      std::make_unique<ClipboardTrigger>(clock_, capture_->Clipboard(), *dialogs_, failures_,
                                         [&controller] { return controller.CaptureAndSave(); });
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
  inputPage_->TakeValues();
  outputPage_->TakeValues();
  settings_ = values_;
  SaveStoredSettings();
}

void CMainDialog::SaveStoredSettings() {
  settings_.SeqStillFileCount =
      CounterToSave(settings_.SeqStillFileCount, loadedCount_, settingsPath_);
  // Said once: a logout that saved in vain comes back to it when the window closes.
  std::string failure;
  const bool saved = SaveSettings(settings_, settingsPath_, &failure);
  // What this run saved is no other run's counter: a wrap after a logout's save goes back to it.
  if (saved) loadedCount_ = settings_.SeqStillFileCount;
  if (!saved && !saveFailureShown_) {
    saveFailureShown_ = true;
    const std::string_view shown = StringTable::Load(StringTable::kSettingsNotSaved);
    failures_.Failed(shown, settingsPath_, failure);
    dialogs_->Show(shown, MessageStyle::Exclamation);
  }
}

void CMainDialog::EndWithoutAsking() {
  dialogs_->Close();
  reject();
}

void CMainDialog::SaveWithoutAsking() {
  dialogs_->Close();
  CommitSettings();
}

void CMainDialog::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  inputPage_->TakeValues();
  outputPage_->TakeValues();
  settings_ = values_;
  // Left before the save, whose message may be on view a while.
  LeaveClipboardChain();
  SaveStoredSettings();
  // A run ends with the window; the picture's block goes now.
  timers_->StopTimer(CaptureController::kContinuousTimer);
  timers_->StopTimer(CaptureController::kCountdownTimer);
  image_ = CapturedImage();
}

void CMainDialog::JoinClipboardChain() {
  if (TargetOf(values_.StillCapTarget) != CaptureTarget::Clipboard) return;
  clipboardTrigger_->Join();
}

void CMainDialog::LeaveClipboardChain() {
  if (TargetOf(values_.StillCapTarget) != CaptureTarget::Clipboard) return;
  clipboardTrigger_->Leave();
}

bool CMainDialog::InClipboardChain() const {
  return clipboardTrigger_->Joined();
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

void CMainDialog::SetTabsEnabled(bool enabled) {
  tabs_->setEnabled(enabled);
}

void CMainDialog::SetStatusText(std::string_view text) {
  runStatus_->setText(FromUtf8(text));
}

void CMainDialog::RefreshOutputPage() {
  outputPage_->UpdateData(false);
}
