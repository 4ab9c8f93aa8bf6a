#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/control/CaptureSource.h"

// Some of the capture targets: those that a device can take.
class TargetSet {
 public:
  constexpr TargetSet() = default;
  constexpr TargetSet(std::initializer_list<CaptureTarget> targets) {
    for (CaptureTarget target : targets)
      bits_ |= Bit(target);
  }

  constexpr bool Has(CaptureTarget target) const { return (bits_ & Bit(target)) != 0; }
  constexpr TargetSet With(CaptureTarget target) const {
    TargetSet set = *this;
    set.bits_ |= Bit(target);
    return set;
  }
  bool operator==(const TargetSet&) const = default;

 private:
  // A number that names no target is in no set.
  static constexpr uint32_t Bit(CaptureTarget target) {
    const auto n = static_cast<int32_t>(target);
    return n >= 0 && n < 32 ? 1u << n : 0u;
  }

  uint32_t bits_ = 0;
};
