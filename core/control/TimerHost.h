#pragma once

#include <functional>

// Repeating timers known by small ids; their ticks go to the handler that the host's user gives.
class TimerHost {
 public:
  virtual ~TimerHost() = default;
  // Each later tick calls onTick with the timer's id.
  virtual void TickTo(std::function<void(int)> onTick) = 0;
  // Starts or restarts timer id with the period; ticks do not pile up behind a slow handler.
  virtual void StartTimer(int id, int periodMs) = 0;
  // Stopping a timer that is not running does nothing.
  virtual void StopTimer(int id) = 0;
};
