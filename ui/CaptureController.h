#pragma once

#include <string>

#include "ui/ContinuousCapture.h"
#include "ui/WorkingValues.h"

class CaptureSource;
class CapturedImage;
class ImageWriter;
class MessagePresenter;
class PreviewDisplay;
class RunControls;
class SoundPlayer;
class TimerHost;

// What the controller works with; all of it outlives the controller.
struct CaptureServices {
  CaptureSource& source;
  CapturedImage& image;
  ImageWriter& writer;
  PreviewDisplay& preview;
  SoundPlayer& sounds;
  MessagePresenter& messages;
  TimerHost& timers;
  RunControls& controls;
};

// The decisions of capturing: one capture written to one file, continuous capture every few
// seconds, and a countdown before either, with the run state that the controls show. It reads
// the pages' working values at the moment of use.
class CaptureController final : public ContinuousCapture {
 public:
  static constexpr int kContinuousTimer = 1;
  static constexpr int kCountdownTimer = 2;

  CaptureController(CaptureServices services, InputValues& input, OutputValues& output);

  // One capture into one file: 1 when the file was written, 0 after a message when it was not.
  int CaptureAndSave();

  void OnStart();
  void StartContinuous() override;
  void StopContinuous() override;
  void StopAll();
  void OnToggleContinuous() { continuousToggle_ = !continuousToggle_; }
  void OnToggleTimer() { timerToggle_ = !timerToggle_; }
  void OnCaptureTimer(int id);
  void SetIdleButtons();
  void SetRunningButtons();

  bool IsContinuousToggleOn() const override { return continuousToggle_; }
  bool IsTimerToggleOn() const { return timerToggle_; }
  const std::string& FileName() const { return fileName_; }

 private:
  // Starting: the first capture of StartContinuous is under way.
  enum class State { Idle, Countdown, Starting, Continuous };

  void TakeInFileName();
  void RefreshFileName();
  // Shows a failure of a capture; a continuous run stops first, so that boxes never pile up.
  int Fail(std::string_view message);

  CaptureServices services_;
  InputValues& input_;
  OutputValues& output_;
  std::string fileName_;
  bool continuousToggle_ = false;
  bool timerToggle_ = false;
  int countdown_ = 0;
  State state_ = State::Idle;
  // Counts the captures begun, so that one interrupted by another knows it was.
  unsigned captures_ = 0;
};
