/*
 * Drives the window's captures from the Start command to the written file, and also serves
 * captures requested from elsewhere. OnStart leads, at once or after a countdown, to
 * StartContinuous, which takes one picture and starts the interval timer if the run is to go on;
 * later ticks arrive through OnCaptureTimer. Both kinds of capture use the same image, writer and
 * sequential counter in values_, but a requested one reports failure in its result instead of a
 * message box. A counter wrap can stop a run and restart it from within a capture, so the order in
 * which counter, file name and timers change matters.
 */
#include "core/control/CaptureController.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/control/CaptureSource.h"
#include "core/control/CommandBarControls.h"
#include "core/control/CommandIds.h"
#include "core/control/FailureReport.h"
#include "core/control/ImageWriter.h"
#include "core/control/MessagePresenter.h"
#include "core/control/PreviewDisplay.h"
#include "core/control/SoundPlayer.h"
#include "core/control/TimerHost.h"
#include "core/control/WindowControls.h"
#include "core/image/CapturedImage.h"
#include "core/image/FileNaming.h"
#include "core/image/FolderTree.h"
#include "core/resources/StringTable.h"
#include "core/settings/CaptureSettings.h"
#include "core/settings/SettingKeys.h"

namespace {

// Makes the folder of path where it is missing (a name without one is in the current folder);
// gives the folder when it cannot be made, with errno at the cause.
std::optional<std::string> FolderNotMade(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string folder = path.substr(0, slash);
  // CreateDirectoryTree gives 0 on failure, and its errno is still wanted by the caller, so
  // nothing that could change it belongs between here and the return.
  if (CreateDirectoryTree(folder) != 0) return std::nullopt;
  return folder;
}

SequentialNaming NamingOf(const CaptureSettings& values) {
  // The settings keep the counter signed and the naming takes it unsigned; whoever takes a path
  // casts step.next back when storing it.
  return {values.SeqStillFileDir, values.CheckStillFileSubDir, values.SeqStillFilePrefix,
          static_cast<uint32_t>(values.SeqStillFileCount), values.SeqStillFileType};
}

}  // namespace

CaptureController::CaptureController(CaptureServices services, CaptureSettings& values)
    : services_(services), values_(values) {}

void CaptureController::TakeInFileName() {
  fileName_ = services_.commandBar.FileNameText();
}

void CaptureController::RefreshFileName() {
  services_.commandBar.SetFileNameText(fileName_);
}

// Ends a running series before the box opens, so no interval tick starts another capture behind
// it. During the first capture of a run state_ is not yet Continuous, and StartContinuous does the
// tidying up when it sees the 0. That 0 is returned so that callers can store it directly as the
// capture's result.
int CaptureController::Fail(std::string_view message, std::string_view what, std::string_view why) {
  if (state_ == RunState::Continuous) StopContinuous();
  services_.failures.Failed(message, what, why);
  services_.messages.Show(message, MessageStyle::Exclamation);
  return 0;
}

// Unlike Fail, leaves state_, the timers and the buttons as they are.
void CaptureController::Refuse(std::string_view message) {
  services_.failures.Failed(message);
  services_.messages.Show(message, MessageStyle::Exclamation);
}

// True means that StartContinuous was called again and has already taken a capture, nested in the
// one whose number wrapped. Without continuous mode there is no question to ask, and the result is
// false.
bool CaptureController::OnCounterWrapped() {
  // The interval timer stops before the first box, so no tick runs while the boxes are open.
  if (continuousToggle_) StopContinuous();
  services_.messages.Show(StringTable::Load(StringTable::kCounterWrapped),
                          MessageStyle::Exclamation);
  // Told before the restart below, so that the nested capture's writing comes after the writer has
  // heard of the wrap.
  services_.writer.OnCounterWrapped();
  if (!continuousToggle_ || services_.messages.Show(StringTable::Load(StringTable::kStopContinuous),
                                                    MessageStyle::Question) != MessageAnswer::No)
    return false;
  StartContinuous();
  return true;
}

std::string CaptureController::TakeSequentialPath(Capture& capture) {
  SequentialStep step = NextSequentialPath(NamingOf(values_));
  // Stored before OnCounterWrapped, because a restarted run takes its next number from values_ and
  // would otherwise be given this same path again.
  values_.SeqStillFileCount = static_cast<int32_t>(step.next);
  // Once set, this stays set: a capture may take several paths when names are taken, and a later
  // step without a wrap must not erase the earlier answer.
  capture.runDecided = capture.runDecided || (step.wrapped && continuousToggle_);
  const bool restarted = step.wrapped && OnCounterWrapped();
  services_.window.RefreshOutputPage();
  // Set only after the wrap is dealt with, since StopContinuous there reads the edit back into
  // fileName_. After a restart the nested capture's name is the newer one and is left standing.
  if (!restarted) fileName_ = step.path;
  return std::move(step.path);
}

int CaptureController::Write(OutputFormat format, const std::string& path, OutputName name,
                             int quality) {
  // The picture of the last capture again: the file written from it, once more.
  if (services_.source.ReusedLastPicture()) {
    const int copied = services_.writer.WriteAgain(format, quality, path.c_str(), name);
    // kNotCopied falls through to writing from the image; any other result goes to the caller as
    // it is.
    if (copied != kNotCopied) return copied;
  }
  return WriteInFormat(services_.writer, format, services_.image, quality, path.c_str(), name);
}

// For interval ticks: the wrap's decision can be dropped here, because no code after the tick
// starts or stops the run.
int CaptureController::CaptureAndSave() {
  return CaptureOnce().written;
}

CaptureController::Capture CaptureController::CaptureOnce() {
  Capture capture;
  services_.preview.ClearPreview();

  // The path of this capture: the name in the edit as it is now, or the next sequential name. A
  // run restarted at the counter's wrap takes a capture inside this one; each keeps its own path,
  // and the edit goes on showing the newest.
  const bool sequential = values_.CheckSeqStillFile != 0;
  std::string path;
  if (!sequential) {
    TakeInFileName();
    path = fileName_;
    if (path.empty()) {
      capture.written = Fail(StringTable::Load(StringTable::kNoCaptureFileName));
      return capture;
    }
  } else {
    if (values_.SeqStillFileDir.empty()) {
      Refuse(StringTable::Load(StringTable::kNoCaptureFolder));
      return capture;
    }
    path = TakeSequentialPath(capture);
  }

  const auto folderMade = [&](const std::string& named) {
    const std::optional<std::string> folder = FolderNotMade(named);
    if (folder) {
      // Saved first, as the string lookup and the message box in Fail may change errno.
      const int cause = errno;
      capture.written =
          Fail(StringTable::Load(StringTable::kFolderNotCreated), *folder, std::strerror(cause));
    }
    return !folder;
  };
  if (!folderMade(path)) return capture;

  services_.sounds.Play(Sound::Shutter);
  CapturedImage& image = services_.image;
  if (services_.source.CaptureToImage(image, TargetOf(values_.StillCapTarget),
                                      values_.CheckCursorCap, "") == 0) {
    capture.written =
        Fail(StringTable::Load(StringTable::kNotCaptured), {}, services_.source.CaptureFailure());
    return capture;
  }

  // A sequential name is made up here, and so is its thousands folder: neither is taken through a
  // link.
  const OutputName name = !sequential                         ? OutputName::Chosen
                          : values_.CheckStillFileSubDir == 0 ? OutputName::Generated
                                                              : OutputName::GeneratedWithFolder;
  const OutputFormat format = FormatForPath(path);
  if (format == OutputFormat::Refused) {
    capture.written = Fail(StringTable::Load(StringTable::kExtensionRefused), path);
    return capture;
  }
  int written = Write(format, path, name, values_.JpegQuality);
  // A sequential name taken by a picture that is to be kept: the next number, and so on, once
  // round the counter at most.
  for (uint32_t skipped = 0; written == kNameTaken && skipped <= kMaxSequenceNumber; ++skipped) {
    // May itself wrap the counter and ask about the run, just as the first call may.
    path = TakeSequentialPath(capture);
    if (!folderMade(path)) return capture;
    written = Write(format, path, name, values_.JpegQuality);
  }
  // Shown even if the writing failed, since the picture itself was taken.
  services_.preview.ShowPreviewImage(image);
  // Must come before Fail or SetIdleButtons, which read the edit back into fileName_: the edit's
  // old text would otherwise replace the new name.
  RefreshFileName();
  if (written != 1) {
    const std::string why = written == kNameTaken ? std::string("every sequential name is taken")
                                                  : services_.writer.WriteFailure();
    capture.written = Fail(StringTable::Load(StringTable::kFileNotSaved), path, why);
    return capture;
  }
  services_.failures.Succeeded();
  capture.written = 1;
  return capture;
}

// Names its file sequentially whatever CheckSeqStillFile says. It opens no message box and leaves
// state_, the toggles and the timers alone, so a countdown or a series in the window carries on
// around it.
RequestedPicture CaptureController::CaptureRequested(const CaptureRequest& request) {
  const auto refused = [this](int id, std::string_view what = {}, std::string_view why = {}) {
    const std::string_view message = StringTable::Load(id);
    services_.failures.Failed(message, what, why);
    return RequestedPicture{false, std::string(message)};
  };
  if (values_.SeqStillFileDir.empty()) return refused(StringTable::kNoCaptureFolder);
  const auto nextPath = [&] {
    SequentialNaming naming = NamingOf(values_);
    // The requested type goes into this local copy only, so the window's own setting is kept. The
    // format is later read from the path built with it.
    naming.SeqStillFileType = request.fileType.value_or(values_.SeqStillFileType);
    SequentialStep step = NextSequentialPath(naming);
    values_.SeqStillFileCount = static_cast<int32_t>(step.next);
    // A wrap here is passed to the writer without the question about stopping the run.
    if (step.wrapped) services_.writer.OnCounterWrapped();
    services_.window.RefreshOutputPage();
    return std::move(step.path);
  };
  std::string path = nextPath();
  const auto folderNotMade = [&] {
    const std::optional<std::string> folder = FolderNotMade(path);
    // Copied at once, before refused can disturb errno; the value is used only when a folder came
    // back.
    const int cause = errno;
    return folder ? std::optional(
                        refused(StringTable::kFolderNotCreated, *folder, std::strerror(cause)))
                  : std::nullopt;
  };
  if (auto failed = folderNotMade()) return *failed;

  services_.sounds.Play(Sound::Shutter);
  CapturedImage& image = services_.image;
  CaptureSource& source = services_.source;
  const int drawCursor = request.pointer ? 1 : 0;
  const int captured = request.target == CaptureRequest::Target::Region
                           ? source.CaptureRegion(image, request.region, drawCursor)
                           : source.CaptureToImage(image,
                                                   request.target == CaptureRequest::Target::Desktop
                                                       ? CaptureTarget::Desktop
                                                       : CaptureTarget::Foreground,
                                                   drawCursor, "");
  if (captured == 0) return refused(StringTable::kNotCaptured, {}, source.CaptureFailure());

  const OutputFormat format = FormatForPath(path);
  if (format == OutputFormat::Refused) return refused(StringTable::kExtensionRefused, path);
  const OutputName name =
      values_.CheckStillFileSubDir == 0 ? OutputName::Generated : OutputName::GeneratedWithFolder;
  const int quality = request.jpegQuality.value_or(values_.JpegQuality);
  int written = Write(format, path, name, quality);
  // The picture is not taken again, only the path changes. Counting from 0 through
  // kMaxSequenceNumber allows kMaxSequenceNumber + 1 further tries, after which a name still taken
  // means that the whole round was tried.
  for (uint32_t skipped = 0; written == kNameTaken && skipped <= kMaxSequenceNumber; ++skipped) {
    path = nextPath();
    if (auto failed = folderNotMade()) return *failed;
    written = Write(format, path, name, quality);
  }
  if (written != 1) {
    const std::string why = written == kNameTaken ? std::string("every sequential name is taken")
                                                  : services_.writer.WriteFailure();
    return refused(StringTable::kFileNotSaved, path, why);
  }
  services_.preview.ShowPreviewImage(image);
  // The edit shows the newest sequential name while the window names its files so.
  if (values_.CheckSeqStillFile != 0) {
    // With a chosen name in use the edit holds the user's own text, which a request must not
    // replace.
    fileName_ = path;
    RefreshFileName();
  }
  services_.failures.Succeeded();
  return {true, path};
}

// Checks the folder or the name before any countdown, so that the user hears of a missing one at
// once and not when the count runs out.
void CaptureController::OnStart() {
  TakeInFileName();
  if (values_.CheckSeqStillFile != 0 && values_.SeqStillFileDir.empty()) {
    Refuse(StringTable::Load(StringTable::kNoCaptureFolder));
    return;
  }
  if (values_.CheckSeqStillFile == 0 && fileName_.empty()) {
    Refuse(StringTable::Load(StringTable::kNoCaptureFileName));
    return;
  }
  if (timerToggle_) {
    services_.window.SetStatusText(StringTable::Load(StringTable::kTimerRunning));
    SetRunningButtons();
    countdown_ = UsedValue(&CaptureSettings::StillCapTimer, values_);
    state_ = RunState::Countdown;
    services_.preview.ShowCountdown(countdown_);
    services_.timers.StartTimer(kCountdownTimer, 1000);
    return;
  }
  StartContinuous();
}

// Also serves single captures: the first picture is taken immediately, and only with
// continuousToggle_ on does the timer follow.
void CaptureController::StartContinuous() {
  const Capture capture = CaptureOnce();
  // The nested StartContinuous, or the stop, has already set timer, state and buttons. Going on
  // would restart a run that the user has just ended, as continuousToggle_ is still on.
  if (capture.runDecided) return;  // the wrap's answer stands
  if (capture.written == 0 || !continuousToggle_) {
    state_ = RunState::Idle;
    SetIdleButtons();
    return;
  }
  services_.window.SetStatusText(StringTable::Load(StringTable::kContinuousRunning));
  SetRunningButtons();
  state_ = RunState::Continuous;
  // The setting is multiplied for the timer: an interval of 5 gives 5000, in the same unit as the
  // countdown's 1000.
  services_.timers.StartTimer(kContinuousTimer,
                              UsedValue(&CaptureSettings::StillCapInterval, values_) * 1000);
}

// Goes by the toggle and not by state_, so StopTimer can be called while the interval timer is not
// running, as when StopAll ends a countdown.
void CaptureController::StopContinuous() {
  if (continuousToggle_) services_.timers.StopTimer(kContinuousTimer);
  state_ = RunState::Idle;
  SetIdleButtons();
}

void CaptureController::StopAll() {
  if (timerToggle_) services_.timers.StopTimer(kCountdownTimer);
  StopContinuous();
}

void CaptureController::OnCaptureTimer(int id) {
  if (id == kContinuousTimer) {
    // The result is not needed: Fail has already stopped the run if the capture failed.
    CaptureAndSave();
  } else if (id == kCountdownTimer) {
    // Starting from 3, which OnStart has shown, the first two ticks show 2 and 1, and the third
    // reaches 0 and captures.
    if (--countdown_ <= 0) {
      // Stopped before the capture, which may open boxes: another tick meanwhile would find the
      // count below zero and start a second capture.
      services_.timers.StopTimer(kCountdownTimer);
      StartContinuous();
    } else {
      services_.preview.ShowCountdown(countdown_);
      services_.sounds.Play(Sound::Tick);
    }
  }
}

// Reads the edit first and writes it back last, so a typed name survives the switching. A new
// fileName_ not yet shown in the edit is lost here.
void CaptureController::SetIdleButtons() {
  TakeInFileName();
  CommandBarControls& bar = services_.commandBar;
  services_.window.SetTabsEnabled(true);
  bar.SetFileNameEnabled(values_.CheckSeqStillFile == 0);
  // The clipboard cannot be captured through Start, so that target leaves all the starting
  // commands off even when idle.
  const bool canStart = TargetOf(values_.StillCapTarget) != CaptureTarget::Clipboard;
  bar.SetCommandEnabled(kCommandStart, canStart);
  bar.SetCommandEnabled(kCommandStop, false);
  bar.SetCommandEnabled(kCommandContinuous, canStart);
  bar.SetCommandEnabled(kCommandTimer, canStart);
  services_.window.SetStatusText("");
  RefreshFileName();
}

// Used for the countdown and the series alike: tabs and file name are locked so that the settings
// hold still during the run, and of these commands Stop alone stays enabled.
void CaptureController::SetRunningButtons() {
  TakeInFileName();
  CommandBarControls& bar = services_.commandBar;
  services_.window.SetTabsEnabled(false);
  bar.SetFileNameEnabled(false);
  bar.SetCommandEnabled(kCommandStart, false);
  bar.SetCommandEnabled(kCommandContinuous, false);
  bar.SetCommandEnabled(kCommandTimer, false);
  bar.SetCommandEnabled(kCommandStop, true);
  RefreshFileName();
}
