#pragma once

// Repeating timers known by small ids; their ticks go back to whoever owns the host.
class TimerHost {
 public:
  virtual ~TimerHost() = default;
  // Starts or restarts timer id with the period; ticks do not pile up behind a slow handler.
  virtual void StartTimer(int id, int periodMs) = 0;
  // Stopping a timer that is not running does nothing.
  virtual void StopTimer(int id) = 0;
};
