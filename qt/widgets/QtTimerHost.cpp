/*
 * Keeps one timer per id, made at its first start and reused later; starting a running one begins
 * its period anew, and stopping an unknown id does nothing.
 */
#include "qt/widgets/QtTimerHost.h"

void QtTimerHost::StartTimer(int id, int periodMs) {
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { onTick_(id); });
  }
  timer->start(periodMs);
}

void QtTimerHost::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}
