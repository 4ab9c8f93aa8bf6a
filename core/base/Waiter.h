#pragma once

#include <chrono>
#include <thread>

// Waits out a span of time; tests give one that only notes what it was asked.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void Wait(std::chrono::milliseconds span) = 0;
};

class SleepingWaiter final : public Waiter {
 public:
  void Wait(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};
