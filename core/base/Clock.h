#pragma once

#include <chrono>
#include <cstdint>

// A millisecond clock that wraps around at 32 bits; differences are taken in unsigned arithmetic,
// which stays right across the wrap.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Milliseconds() const = 0;
};

// Milliseconds of the machine's steady clock, which no change of the date moves.
class SteadyClock final : public Clock {
 public:
  std::uint32_t Milliseconds() const override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
};
