#include "qt/windows/CMainDialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>

#include "core/control/CommandIds.h"
#include "core/control/DialogGate.h"
#include "core/resources/DialogTemplates.h"
#include "core/resources/StringTable.h"
#include "core/session/CaptureSession.h"
#include "core/settings/SettingsStore.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/pages/CCommandBar.h"
#include "qt/pages/CInputPage.h"
#include "qt/pages/COutputPage.h"
#include "qt/pages/CPreviewPage.h"
#include "qt/pages/DialogBuilder.h"
#include "qt/widgets/CPreviewPane.h"
#include "qt/widgets/QtText.h"
#include "qt/widgets/WindowPlacement.h"
#include "qt/windows/CAboutDialog.h"
#include "qt/windows/CaptureAssembly.h"
#include "qt/windows/ProgramImages.h"

namespace {

enum Tab { kMainTab = 0, kInputTab = 1, kOutputTab = 2 };

// The status bar's first part ends this far from the left edge.
constexpr int kRunStatusWidth = 120;

}  // namespace

CMainDialog::CMainDialog(ProgramParts parts, const DialogsFor& dialogsFor, QWidget* parent,
                         const bool* endAsked)
    : QDialog(parent),
      parts_(std::move(parts)),
      shownDialogs_(dialogsFor(*this)),
      dialogs_(std::make_unique<DialogGate>(*shownDialogs_, endAsked)) {
  controls_ = std::make_unique<DialogBuilder>(*DialogTemplates::Find(DialogIds::kMain), *this);
  setWindowIcon(ProgramImages::ProgramIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

  // The tab strip on top of a panel that frames the pages.
  tabs_ = controls_->Control<QTabBar>(ControlIds::kTabControl);
  const QRect tabRect = controls_->RectOf(ControlIds::kTabControl);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  for (int tab : {StringTable::kMainTab, StringTable::kInputTab, StringTable::kOutputTab})
    tabs_->addTab(QtText::Caption(tab));
  const int stripHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(tabRect.x(), tabRect.y(), tabRect.width(), stripHeight);
  panel->setGeometry(tabRect.adjusted(0, stripHeight - 1, 0, 0));
  panel->lower();

  previewPage_ = std::make_unique<CPreviewPage>(this);
  PlaceChild(*previewPage_, DialogIds::kPreviewPage);
  previewPane_ = std::make_unique<CPreviewPane>();

  const CaptureSettings loaded = LoadSettings(parts_.settingsPath);

  // The main window opens in the middle of the screen and the frame beside it.
  const QRect area = WindowPlacement::StartScreenArea();
  move(WindowPlacement::CentredIn(area, size()));
  capture_ = std::make_unique<CaptureAssembly>(
      std::move(parts_.devices), *parts_.clock,
      TargetOf(loaded.StillCapTarget) == CaptureTarget::Frame,
      WindowPlacement::Beside(QRect(pos(), size()), CaptureFrame::FirstSize(), area));
  session_ = std::make_unique<CaptureSession>(
      SessionPorts{capture_->Engine(), capture_->Clipboard(), *parts_.writer, *previewPane_,
                   *parts_.sounds, *dialogs_, *parts_.timers, *this, *parts_.log, *parts_.clock},
      parts_.settingsPath, loaded);
  inputPage_ = std::make_unique<CInputPage>(*dialogs_, capture_->Frame(), session_->Values(),
                                            *session_, this);
  inputPage_->OfferTargets(capture_->Engine().SupportedTargets());
  outputPage_ = std::make_unique<COutputPage>(*dialogs_, session_->Values(), *session_, this);
  PlaceChild(*inputPage_, DialogIds::kInputPage);
  PlaceChild(*outputPage_, DialogIds::kOutputPage);
  inputPage_->hide();
  outputPage_->hide();
  commandBar_ = std::make_unique<CCommandBar>(*dialogs_, this);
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
  inputPage_->ShowValues();
  outputPage_->ShowValues();
  commandBar_->CreateToolbars();
  CaptureSession& session = *session_;
  connect(commandBar_->Command(kCommandStart), &QAction::triggered, this,
          [&session] { session.Start(); });
  connect(commandBar_->Command(kCommandStop), &QAction::triggered, this,
          [&session] { session.Stop(); });
  connect(commandBar_->Command(kCommandContinuous), &QAction::toggled, this,
          [&session](bool on) { session.SetContinuousToggle(on); });
  connect(commandBar_->Command(kCommandTimer), &QAction::toggled, this,
          [&session](bool on) { session.SetTimerToggle(on); });
  connect(tabs_, &QTabBar::currentChanged, this, &CMainDialog::OnTabChanged);
  session.Begin();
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

const CapturedImage& CMainDialog::Image() const {
  return session_->Image();
}

void CMainDialog::CommitSettings() {
  session_->Commit();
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
  session_->Shutdown();
}

bool CMainDialog::InClipboardChain() const {
  return session_->InClipboardChain();
}

bool CMainDialog::Press(int command, std::string_view& refusal) {
  refusal = command == kCommandStart ? session_->StartRefusal() : session_->StopRefusal();
  QAction* button = commandBar_->Command(command);
  if (!refusal.empty() || !button->isEnabled()) return false;
  if (tabs_->currentIndex() != kMainTab) tabs_->setCurrentIndex(kMainTab);
  // A page that failed its check stays on view and has said why.
  if (tabs_->currentIndex() != kMainTab) return false;
  button->trigger();
  return true;
}

RunState CMainDialog::State() const {
  return session_->State();
}

RequestedPicture CMainDialog::CaptureRequested(const CaptureRequest& request) {
  return session_->CaptureRequested(request);
}

void CMainDialog::ComeForward() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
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
  menu.addAction(QtText::FromUtf8(item), this, &CMainDialog::ShowAbout);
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
  runStatus_->setText(QtText::FromUtf8(text));
}

void CMainDialog::RefreshOutputPage() {
  outputPage_->UpdateData(false);
}

std::string CMainDialog::FileNameText() const {
  return commandBar_->FileNameText();
}

void CMainDialog::SetFileNameText(const std::string& text) {
  commandBar_->SetFileNameText(text);
}

void CMainDialog::SetFileNameEnabled(bool enabled) {
  commandBar_->SetFileNameEnabled(enabled);
}

void CMainDialog::SetCommandEnabled(int command, bool enabled) {
  commandBar_->SetCommandEnabled(command, enabled);
}

void CMainDialog::ShowRunState(RunState /*state*/) {
  // The commands that can be used and the status text show it here.
}

void CMainDialog::ShowSourceName(std::string_view name) {
  sourceName_->setText(QtText::FromUtf8(name));
}

void CMainDialog::TakeValues() {
  inputPage_->TakeValues();
  outputPage_->TakeValues();
}
