#pragma once

// What the file naming needs of the capture controller when the counter wraps.
class ContinuousCapture {
 public:
  virtual ~ContinuousCapture() = default;
  virtual bool IsContinuousToggleOn() const = 0;
  // Stops the interval timer and puts the controls back to idle.
  virtual void StopContinuous() = 0;
  // Takes one capture at once and starts the interval timer again.
  virtual void StartContinuous() = 0;
};
