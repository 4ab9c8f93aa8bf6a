#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/control/CaptureController.h"
#include "core/control/ClipboardTrigger.h"
#include "core/control/FailureReport.h"
#include "core/image/CapturedImage.h"
#include "core/session/PageCommands.h"
#include "core/settings/CaptureSettings.h"

class CaptureSource;
class ClipboardReader;
class Clock;
class FailureLog;
class ImageWriter;
class MessagePresenter;
class PreviewDisplay;
class SessionView;
class SoundPlayer;
class TimerHost;

// What a run works with; all of it outlives the session.
struct SessionPorts {
  CaptureSource& source;
  ClipboardReader& clipboard;
  ImageWriter& writer;
  PreviewDisplay& preview;
  SoundPlayer& sounds;
  MessagePresenter& messages;
  TimerHost& timers;
  SessionView& view;
  FailureLog& log;
  const Clock& clock;
};

// One run of the program, whatever window shows it: the settings as the file holds them and the
// working values that the pages edit, the capture controller and the clipboard trigger. It takes
// the user's commands and tells the view where the run stands. The settings are saved at a
// logout's commit and once more at the end; a save that fails is said once.
class CaptureSession final : public PageCommands {
 public:
  // loaded is what the file at settingsPath held at the start.
  CaptureSession(SessionPorts ports, std::string settingsPath, const CaptureSettings& loaded);
  ~CaptureSession() override;
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  const CaptureSettings& Stored() const { return settings_; }
  CaptureSettings& Values() { return values_; }
  const CapturedImage& Image() const { return image_; }
  bool InClipboardChain() const { return trigger_.Joined(); }

  // The window shows the values: the commands come in line with them, and the clipboard is
  // joined when it is the source.
  void Begin();
  void Start();
  void Stop();
  RunState State() const { return controller_.State(); }
  // Why the Start command, or the Stop command, cannot be used now, as the user is told when
  // asked from outside the window; empty when it can.
  std::string_view StartRefusal() const;
  std::string_view StopRefusal() const;
  // One picture asked from outside the window, named by the run's own counter.
  RequestedPicture CaptureRequested(const CaptureRequest& request);
  void SetContinuousToggle(bool on);
  void SetTimerToggle(bool on);

  void SelectTarget(int target, const std::function<void()>& showTarget) override;
  void ShowSourceName(std::string_view name) override;
  void ValuesChanged() override;

  // Takes the values from the view and saves them, and the run goes on: a logout asks for this
  // before it ends the program, and it may yet be cancelled.
  void Commit();
  // Saves as Commit does and ends the run; the first call only does anything.
  void Shutdown();

 private:
  void Save();
  void StopTimers();
  // Tells the view where the run stands when that changed.
  void TellState();

  SessionPorts ports_;
  std::string settingsPath_;
  CaptureSettings settings_;  // as the file holds them
  CaptureSettings values_;    // the working values, which the pages show and edit
  CapturedImage image_;
  FailureReport failures_;  // of the captures and of the settings' save
  CaptureController controller_;
  ClipboardTrigger trigger_;
  int32_t loadedCount_;  // the counter as the file held it at the start or our last save
  std::optional<RunState> toldState_;
  bool shutDown_ = false;
  bool saveFailureShown_ = false;
};
