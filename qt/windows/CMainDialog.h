#pragma once

#include <QDialog>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <string>

#include "core/control/StandardErrorLog.h"
#include "core/base/Clock.h"
#include "core/control/FailureReport.h"
#include "core/control/ImageWriter.h"
#include "core/control/WindowControls.h"
#include "core/image/CapturedImage.h"
#include "core/settings/CaptureSettings.h"

class CaptureAssembly;
class CaptureController;
class ClipboardTrigger;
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
class SoundPlayer;
class QtTimerHost;

// The main window: its tabs hold the preview and the command bar, the input page and the output
// page, and a two-part status bar runs along its bottom. It loads the settings when it is made
// and saves them once, whichever way it is closed. It owns everything of the run, each part after
// the parts it uses, so that each goes before what it uses.
class CMainDialog final : public QDialog, private WindowControls {
  Q_OBJECT

 public:
  // Makes the dialogs that the window and its parts show to the user, owned by the window given.
  using DialogsFor = std::function<std::unique_ptr<UserDialogs>(QWidget& owner)>;

  // Once endAsked holds, no dialog is shown, those of the window's own making included.
  CMainDialog(std::string settingsPath, const DialogsFor& dialogsFor, QWidget* parent = nullptr,
              const bool* endAsked = nullptr);
  ~CMainDialog() override;

  const CaptureSettings& Settings() const { return settings_; }
  QTabBar& Tabs() const { return *tabs_; }
  CCommandBar& CommandBar() const { return *commandBar_; }
  CInputPage& InputPage() const { return *inputPage_; }
  COutputPage& OutputPage() const { return *outputPage_; }
  CaptureAssembly& Capture() const { return *capture_; }
  const CapturedImage& Image() const { return image_; }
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
  // Starts and stops saving the pictures that other programs copy; each acts only while the input
  // page's source is the clipboard, and joining again starts the 500 ms guard anew.
  void JoinClipboardChain();
  void LeaveClipboardChain();
  bool InClipboardChain() const;
  void ShowAbout();

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SaveStoredSettings();
  void OnTabChanged(int index);
  bool ValidateTab(int index);
  void ShowTab(int index, bool shown);
  void PlaceChild(QWidget& child, int dialogId);

  // What the capture controller sets of the window.
  void SetTabsEnabled(bool enabled) override;
  void SetStatusText(std::string_view text) override;
  void RefreshOutputPage() override;

  std::string settingsPath_;
  CaptureSettings settings_;  // as the file holds them
  CaptureSettings values_;    // the working values, which the pages show and edit
  std::unique_ptr<UserDialogs> shownDialogs_;
  std::unique_ptr<DialogGate> dialogs_;  // in front of the dialogs shown, for everyone
  CapturedImage image_;
  FileImageWriter writer_;
  StandardErrorLog log_;
  FailureReport failures_{log_};  // of the captures and of the settings' save
  std::unique_ptr<SoundPlayer> sounds_;
  std::unique_ptr<CPreviewPane> previewPane_;
  SteadyClock clock_;  // before the capture window: its clipboard's threads tell time on it
  std::unique_ptr<CaptureAssembly> capture_;
  std::unique_ptr<QtTimerHost> timers_;
  std::unique_ptr<DialogBuilder> controls_;
  QTabBar* tabs_ = nullptr;
  QLabel* runStatus_ = nullptr;
  QLabel* sourceName_ = nullptr;
  std::unique_ptr<CPreviewPage> previewPage_;
  std::unique_ptr<CCommandBar> commandBar_;
  std::unique_ptr<CaptureController> controller_;
  std::unique_ptr<CInputPage> inputPage_;
  std::unique_ptr<COutputPage> outputPage_;
  std::unique_ptr<ClipboardTrigger> clipboardTrigger_;
  int32_t loadedCount_ = 0;  // the counter as the file held it at the start or our last save
  int previousTab_ = 0;
  bool shutDown_ = false;
  bool saveFailureShown_ = false;
};
