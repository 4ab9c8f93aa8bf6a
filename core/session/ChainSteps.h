#pragma once

#include <optional>

#include "core/control/CaptureSource.h"

// What the clipboard's change notices do when the source goes from one target to another: left
// while the old source is still in force, joined once the new one is. No target stands for the
// time before the start and after the end. Choosing the clipboard again leaves and joins, which
// starts its guard anew.
struct ChainSteps {
  bool leave = false;
  bool join = false;

  bool operator==(const ChainSteps&) const = default;
};

ChainSteps ChainStepsFor(std::optional<CaptureTarget> from, std::optional<CaptureTarget> to);
