/*
 * Takes a picture, writes it to a file and repeats this by timer, with state_ telling how far a
 * run has come. OnStart checks the names, then goes through the countdown or straight to
 * StartContinuous, which makes the first capture and, with the continuous toggle on, starts the
 * interval timer. fileName_ mirrors the name edit: TakeInFileName reads the edit and
 * RefreshFileName writes it, and their order decides which side wins. BuildSequentialPath can call
 * back into this object, so captures_ and state_ are looked at again afterwards.
 */
#include "ui/CaptureController.h"

#include <algorithm>

#include "capture/CaptureSource.h"
#include "image/CapturedImage.h"
#include "image/FileNaming.h"
#include "ui/CommandIds.h"
#include "ui/ImageWriter.h"
#include "ui/MessagePresenter.h"
#include "ui/MessageTexts.h"
#include "ui/PreviewDisplay.h"
#include "ui/RunControls.h"
#include "ui/SequentialPath.h"
#include "ui/SoundPlayer.h"
#include "ui/TimerHost.h"

namespace {

// A hand-edited settings file may hold any number; the controller keeps to the pages' ranges, so
// that no timer runs busy and no countdown runs forever.
int IntervalSeconds(int32_t value) {
  // A stored 0 gives 1 second, a stored 90 gives 60.
  return std::clamp<int32_t>(value, 1, 60);
}
int CountdownSeconds(int32_t value) {
  return std::clamp<int32_t>(value, 3, 10);
}

}  // namespace

CaptureController::CaptureController(CaptureServices services, InputValues& input,
                                     OutputValues& output)
    : services_(services), input_(input), output_(output) {}

void CaptureController::TakeInFileName() {
  fileName_ = services_.controls.FileNameText();
}

void CaptureController::RefreshFileName() {
  services_.controls.SetFileNameText(fileName_);
}

int CaptureController::Fail(std::string_view message) {
  // The run stops before the box opens, as timers may fire while it waits. In State::Starting
  // nothing is stopped here: the 0 returned makes StartContinuous go idle.
  if (state_ == State::Continuous) StopContinuous();
  services_.messages.Show(message, MessageStyle::Exclamation);
  return 0;
}

int CaptureController::CaptureAndSave() {
  const unsigned capture = ++captures_;
  services_.preview.ClearPreview();

  // The path of this capture: the name in the edit as it is now, or the next sequential name. A
  // counter wrap may start another capture inside this one; each keeps its own path, and the edit
  // goes on showing the newest.
  if (output_.naming.CheckSeqStillFile == 0) TakeInFileName();
  std::string path = fileName_;
  if (output_.naming.CheckSeqStillFile != 0) {
    if (BuildSequentialPath(output_.naming, path, services_.messages, *this) == 0) return 0;
    services_.controls.RefreshOutputPage();
    // Say this capture is 5 and a wrap inside BuildSequentialPath ran capture 6: captures_ is then
    // 6, so the newer name stays in fileName_ while this one still writes to its own path.
    if (captures_ == capture) fileName_ = path;
  } else if (path.empty()) {
    return Fail(MessageTexts::kNoCaptureFileName);
  }

  // "/tmp/shots/a.bmp" asks for the folder "/tmp/shots"; a name without a slash asks for none.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && CreateDirectoryTree(path.substr(0, slash)) == 0)
    return Fail(MessageTexts::kFolderNotCreated);

  services_.sounds.Play(Sound::Shutter);
  CapturedImage& image = services_.image;
  if (services_.source.CaptureToImage(image, input_.StillCapTarget, input_.CheckCursorCap, "") == 0)
    return Fail(MessageTexts::kNotCaptured);

  // A sequential name is made up here, and so is its thousands folder: neither is taken through a
  // link.
  const OutputName name = output_.naming.CheckSeqStillFile == 0 ? OutputName::Chosen
                          : output_.naming.CheckStillFileSubDir == 0
                              ? OutputName::Generated
                              : OutputName::GeneratedWithFolder;
  int written;
  switch (FormatForPath(path)) {
    case OutputFormat::Bmp:
      written = services_.writer.WriteBmp(&image.header(), image.pixels(), path.c_str(), name);
      break;
    case OutputFormat::Jpeg:
      written = services_.writer.WriteJpeg(&image.header(), image.pixels(), output_.JpegQuality,
                                           path.c_str(), name);
      break;
    default:
      return Fail(MessageTexts::kExtensionRefused);
  }
  services_.preview.ShowPreviewImage(image.pixels(), &image.header());
  // Has to precede Fail: that can end in SetIdleButtons, which takes fileName_ from the edit, and
  // the sequential name of this capture would be replaced by the older text.
  RefreshFileName();
  if (written == 0) return Fail(MessageTexts::kFileNotSaved);
  return 1;
}

void CaptureController::OnStart() {
  TakeInFileName();
  if (output_.naming.CheckSeqStillFile != 0 && output_.naming.SeqStillFileDir.empty()) {
    services_.messages.Show(MessageTexts::kNoCaptureFolder, MessageStyle::Exclamation);
    return;
  }
  if (output_.naming.CheckSeqStillFile == 0 && fileName_.empty()) {
    services_.messages.Show(MessageTexts::kNoCaptureFileName, MessageStyle::Exclamation);
    return;
  }
  if (timerToggle_) {
    services_.controls.SetStatusText(MessageTexts::kTimerRunning);
    SetRunningButtons();
    countdown_ = CountdownSeconds(input_.StillCapTimer);
    state_ = State::Countdown;
    services_.preview.ShowCountdown(countdown_);
    services_.timers.StartTimer(kCountdownTimer, 1000);
    return;
  }
  StartContinuous();
}

void CaptureController::StartContinuous() {
  state_ = State::Starting;
  const int result = CaptureAndSave();
  // A counter wrap inside the capture may have stopped the run, or stopped and started it anew;
  // its answer stands.
  if (state_ != State::Starting) return;
  // With the continuous toggle off this was a single capture, and the run ends here just as after
  // a failure.
  if (result == 0 || !continuousToggle_) {
    state_ = State::Idle;
    SetIdleButtons();
    return;
  }
  services_.controls.SetStatusText(MessageTexts::kContinuousRunning);
  SetRunningButtons();
  state_ = State::Continuous;
  // An interval of 5 gives 5000 ms, and it begins only once the first capture is done.
  services_.timers.StartTimer(kContinuousTimer, IntervalSeconds(input_.StillCapInterval) * 1000);
}

void CaptureController::StopContinuous() {
  // The toggles, not state_, tell which timers to stop; SetRunningButtons disables their commands
  // so that they keep their values during a run.
  if (continuousToggle_) services_.timers.StopTimer(kContinuousTimer);
  state_ = State::Idle;
  SetIdleButtons();
}

void CaptureController::StopAll() {
  if (timerToggle_) services_.timers.StopTimer(kCountdownTimer);
  StopContinuous();
}

void CaptureController::OnCaptureTimer(int id) {
  if (id == kContinuousTimer) {
    CaptureAndSave();
  } else if (id == kCountdownTimer) {
    // From 3 the display goes 3, 2, 1, with a tick sound at 2 and 1; the third timer event
    // captures instead of showing 0.
    if (--countdown_ <= 0) {
      services_.timers.StopTimer(kCountdownTimer);
      StartContinuous();
    } else {
      services_.preview.ShowCountdown(countdown_);
      services_.sounds.Play(Sound::Tick);
    }
  }
}

void CaptureController::SetIdleButtons() {
  TakeInFileName();
  RunControls& c = services_.controls;
  c.SetTabsEnabled(true);
  c.SetFileNameEnabled(output_.naming.CheckSeqStillFile == 0);
  // A StillCapTarget of 3 disables Start and both toggle commands even when idle.
  const bool canStart = input_.StillCapTarget != 3;
  c.SetCommandEnabled(kCommandStart, canStart);
  c.SetCommandEnabled(kCommandStop, false);
  c.SetCommandEnabled(kCommandContinuous, canStart);
  c.SetCommandEnabled(kCommandTimer, canStart);
  c.SetStatusText("");
  RefreshFileName();
}

void CaptureController::SetRunningButtons() {
  TakeInFileName();
  RunControls& c = services_.controls;
  c.SetTabsEnabled(false);
  c.SetFileNameEnabled(false);
  c.SetCommandEnabled(kCommandStart, false);
  c.SetCommandEnabled(kCommandContinuous, false);
  c.SetCommandEnabled(kCommandTimer, false);
  c.SetCommandEnabled(kCommandStop, true);
  RefreshFileName();
}
