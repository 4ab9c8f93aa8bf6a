#include "core/session/CaptureSession.h"

#include "core/control/MessagePresenter.h"
#include "core/control/TimerHost.h"
#include "core/resources/StringTable.h"
#include "core/session/ChainSteps.h"
#include "core/session/SessionView.h"
#include "core/settings/SettingsLock.h"
#include "core/settings/SettingsStore.h"

CaptureSession::CaptureSession(SessionPorts ports, std::string settingsPath,
                               const CaptureSettings& loaded)
    : ports_(ports),
      settingsPath_(std::move(settingsPath)),
      settings_(loaded),
      values_(loaded),
      failures_(ports.log),
      controller_(CaptureServices{ports.source, image_, ports.writer, ports.preview, ports.sounds,
                                  ports.messages, ports.timers, ports.view, ports.view, failures_},
                  values_),
      trigger_(ports.clock, ports.clipboard, ports.messages, failures_,
               [this] {
                 const int written = controller_.CaptureAndSave();
                 TellState();
                 return written;
               }),
      loadedCount_(loaded.SeqStillFileCount) {
  ports_.timers.TickTo([this](int id) {
    controller_.OnCaptureTimer(id);
    TellState();
  });
}

CaptureSession::~CaptureSession() {
  // No tick reaches the controller once it is gone.
  StopTimers();
}

void CaptureSession::Begin() {
  controller_.SetIdleButtons();
  TellState();
  if (ChainStepsFor(std::nullopt, TargetOf(values_.StillCapTarget)).join) trigger_.Join();
}

void CaptureSession::Start() {
  controller_.OnStart();
  TellState();
}

void CaptureSession::Stop() {
  controller_.StopAll();
  TellState();
}

void CaptureSession::SetContinuousToggle(bool on) {
  controller_.SetContinuousToggle(on);
}

void CaptureSession::SetTimerToggle(bool on) {
  controller_.SetTimerToggle(on);
}

void CaptureSession::SelectTarget(int target, const std::function<void()>& showTarget) {
  const ChainSteps steps = ChainStepsFor(TargetOf(values_.StillCapTarget), TargetOf(target));
  if (steps.leave) trigger_.Leave();
  values_.StillCapTarget = target;
  showTarget();
  if (steps.join) trigger_.Join();
  controller_.SetIdleButtons();
}

void CaptureSession::ShowSourceName(std::string_view name) {
  ports_.view.ShowSourceName(name);
}

void CaptureSession::ValuesChanged() {
  controller_.SetIdleButtons();
}

void CaptureSession::Commit() {
  if (shutDown_) return;
  ports_.view.TakeValues();
  settings_ = values_;
  Save();
}

void CaptureSession::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  ports_.view.TakeValues();
  settings_ = values_;
  // Left before the save, whose message may be on view a while.
  if (ChainStepsFor(TargetOf(values_.StillCapTarget), std::nullopt).leave) trigger_.Leave();
  Save();
  // A run ends with the window; the picture's block goes now.
  StopTimers();
  image_ = CapturedImage();
}

void CaptureSession::Save() {
  // Other runs (the command line's captures) may advance the counter in the file meanwhile.
  const SettingsLock lock(settingsPath_);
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
    ports_.messages.Show(shown, MessageStyle::Exclamation);
  }
}

void CaptureSession::StopTimers() {
  ports_.timers.StopTimer(CaptureController::kContinuousTimer);
  ports_.timers.StopTimer(CaptureController::kCountdownTimer);
}

void CaptureSession::TellState() {
  if (toldState_ == controller_.State()) return;
  toldState_ = controller_.State();
  ports_.view.ShowRunState(*toldState_);
}
