#pragma once

#include <string>
#include <string_view>

#include "core/control/CaptureRequest.h"
#include "core/image/FileNaming.h"
#include "core/image/OutputFile.h"

class CaptureSource;
class CapturedImage;
class CommandBarControls;
class FailureReport;
class ImageWriter;
class MessagePresenter;
class PreviewDisplay;
class SoundPlayer;
class TimerHost;
class WindowControls;
struct CaptureSettings;

// Where a run stands: nothing under way, a countdown before a capture, or continuous capture.
enum class RunState { Idle, Countdown, Continuous };

// One picture asked of the running window from outside its pages: whether the file was written,
// and its path, or the message that says why not.
struct RequestedPicture {
  bool written = false;
  std::string text;
  bool operator==(const RequestedPicture&) const = default;
};

// What the controller works with; all of it outlives the controller.
struct CaptureServices {
  CaptureSource& source;
  CapturedImage& image;
  ImageWriter& writer;
  PreviewDisplay& preview;
  SoundPlayer& sounds;
  MessagePresenter& messages;
  TimerHost& timers;
  CommandBarControls& commandBar;
  WindowControls& window;
  FailureReport& failures;
};

// The decisions of capturing: one capture written to one file, continuous capture every few
// seconds, and a countdown before either, with the run state that the controls show. It reads
// the working values at the moment of use and advances their sequential counter.
class CaptureController final {
 public:
  static constexpr int kContinuousTimer = 1;
  static constexpr int kCountdownTimer = 2;

  CaptureController(CaptureServices services, CaptureSettings& values);

  // One capture into one file: 1 when the file was written, 0 after a message when it was not.
  int CaptureAndSave();

  // One picture of the request's target under the sequential naming and counter of the working
  // values, whatever naming the command bar uses; the request's type and quality over the values'.
  // Shows no message: the asker is told. The counter wraps without a question, since the window's
  // run is not the asker's.
  RequestedPicture CaptureRequested(const CaptureRequest& request);

  void OnStart();
  // Takes one capture at once and, when the continuous toggle is on and the file was written,
  // starts the interval timer.
  void StartContinuous();
  // Stops the interval timer and puts the controls back to idle.
  void StopContinuous();
  void StopAll();
  // The toggles' check states, however they changed.
  void SetContinuousToggle(bool on) { continuousToggle_ = on; }
  void SetTimerToggle(bool on) { timerToggle_ = on; }
  void OnCaptureTimer(int id);
  void SetIdleButtons();
  void SetRunningButtons();

  bool IsContinuousToggleOn() const { return continuousToggle_; }
  bool IsTimerToggleOn() const { return timerToggle_; }
  RunState State() const { return state_; }

 private:
  struct Capture {
    int written = 0;
    // The counter wrapped with the continuous toggle on: the run was stopped there, and perhaps
    // started anew with a capture of its own.
    bool runDecided = false;
  };
  Capture CaptureOnce();
  // The next sequential path, the counter advanced past it; at the wrap, after its notice and
  // question, whose answer the capture then carries.
  std::string TakeSequentialPath(Capture& capture);
  int Write(OutputFormat format, const std::string& path, OutputName name, int quality);
  // The counter has just passed its top: stops a continuous run, says so and asks whether the run
  // stays stopped. True when it was started anew, with a capture of its own that named the
  // newest file.
  bool OnCounterWrapped();
  void TakeInFileName();
  void RefreshFileName();
  // Shows a failure of a capture and tells its cause, what failed and why; a continuous run
  // stops first, so that boxes never pile up.
  int Fail(std::string_view message, std::string_view what = {}, std::string_view why = {});
  // Shows one of the messages that refuse a start, and tells it.
  void Refuse(std::string_view message);

  CaptureServices services_;
  CaptureSettings& values_;
  std::string fileName_;
  bool continuousToggle_ = false;
  bool timerToggle_ = false;
  int countdown_ = 0;
  RunState state_ = RunState::Idle;
};
