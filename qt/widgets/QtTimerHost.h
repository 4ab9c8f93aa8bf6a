#pragma once

#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/control/TimerHost.h"

// Timers of the event loop; each tick calls the handler with the timer's id.
class QtTimerHost final : public TimerHost {
 public:
  QtTimerHost() = default;
  explicit QtTimerHost(std::function<void(int)> onTick) : onTick_(std::move(onTick)) {}
  void TickTo(std::function<void(int)> onTick) override { onTick_ = std::move(onTick); }
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;

 private:
  std::function<void(int)> onTick_;
  std::map<int, std::unique_ptr<QTimer>> timers_;
};
