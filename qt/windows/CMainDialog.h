#pragma once

#include <QDialog>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <string>

#include "core/image/CapturedImage.h"
#include "core/session/SessionView.h"
#include "qt/remote/RemoteWindow.h"
#include "qt/windows/ProgramParts.h"

class CaptureAssembly;
class CaptureSession;
class CCommandBar;
class CInputPage;
class COutputPage;
class CPreviewPage;
class CPreviewPane;
class DialogBuilder;
class DialogGate;
class UserDialogs;
class QLabel;
class QTabBar;

// The main window: its tabs hold the preview and the command bar, the input page and the output
// page, and a two-part status bar runs along its bottom. It shows the run, which it makes from
// the settings it loads when it is made, and ends it once, whichever way it is closed. It owns
// everything of the run, each part after the parts it uses, so that each goes before what it
// uses.
class CMainDialog final : public QDialog, private SessionView, public RemoteWindow {
  Q_OBJECT

 public:
  // Makes the dialogs that the window and its parts show to the user, owned by the window given.
  using DialogsFor = std::function<std::unique_ptr<UserDialogs>(QWidget& owner)>;

  // Once endAsked holds, no dialog is shown, those of the window's own making included.
  CMainDialog(ProgramParts parts, const DialogsFor& dialogsFor, QWidget* parent = nullptr,
              const bool* endAsked = nullptr);
  ~CMainDialog() override;

  QTabBar& Tabs() const { return *tabs_; }
  CCommandBar& CommandBar() const { return *commandBar_; }
  CInputPage& InputPage() const { return *inputPage_; }
  COutputPage& OutputPage() const { return *outputPage_; }
  CaptureAssembly& Capture() const { return *capture_; }
  const CapturedImage& Image() const;
  QLabel& StatusPart(int part) const { return part == 0 ? *runStatus_ : *sourceName_; }

  // Takes the values back from the pages and saves them, and the window goes on working: a
  // logout asks for this before it ends the program, and it may yet be cancelled.
  void CommitSettings();
  // Saves as CommitSettings does and ends the run; the first call only does anything.
  void Shutdown();
  // Closes the window as Escape does, but shows nothing from now on, so that an end the system
  // asks for is never held up by a message; one already on view ends with the run.
  void EndWithoutAsking();
  // Saves as CommitSettings does, showing nothing: for the way out when the display is gone.
  void SaveWithoutAsking();
  // Whether the pictures that other programs copy are being saved.
  bool InClipboardChain() const;
  void ShowAbout();

  // The commands that come from outside the window. A button is pressed on the Main tab, which
  // is brought forward first as a click on it does, its page's check included.
  bool Press(int command, std::string_view& refusal) override;
  RunState State() const override;
  RequestedPicture CaptureRequested(const CaptureRequest& request) override;
  void ComeForward() override;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnTabChanged(int index);
  bool ValidateTab(int index);
  void ShowTab(int index, bool shown);
  void PlaceChild(QWidget& child, int dialogId);

  // What the run tells the window.
  void SetTabsEnabled(bool enabled) override;
  void SetStatusText(std::string_view text) override;
  void RefreshOutputPage() override;
  std::string FileNameText() const override;
  void SetFileNameText(const std::string& text) override;
  void SetFileNameEnabled(bool enabled) override;
  void SetCommandEnabled(int command, bool enabled) override;
  void ShowRunState(RunState state) override;
  void ShowSourceName(std::string_view name) override;
  void TakeValues() override;

  ProgramParts parts_;  // first: the capture window's clipboard threads tell time on its clock
  std::unique_ptr<UserDialogs> shownDialogs_;
  std::unique_ptr<DialogGate> dialogs_;  // in front of the dialogs shown, for everyone
  std::unique_ptr<CPreviewPane> previewPane_;
  std::unique_ptr<CaptureAssembly> capture_;
  std::unique_ptr<DialogBuilder> controls_;
  QTabBar* tabs_ = nullptr;
  QLabel* runStatus_ = nullptr;
  QLabel* sourceName_ = nullptr;
  std::unique_ptr<CPreviewPage> previewPage_;
  std::unique_ptr<CCommandBar> commandBar_;
  std::unique_ptr<CaptureSession> session_;
  std::unique_ptr<CInputPage> inputPage_;
  std::unique_ptr<COutputPage> outputPage_;
  int previousTab_ = 0;
};
