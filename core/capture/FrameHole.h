#pragma once

#include <optional>

#include "core/base/PixelGeometry.h"

// The capture frame as the engine sees it: the hole that a frame capture takes.
class FrameHole {
 public:
  virtual ~FrameHole() = default;
  // The hole on the screen in device pixels; nothing while the frame is lower than its caption,
  // borders and status band together.
  virtual std::optional<PixelRect> HoleRect() const = 0;
};
