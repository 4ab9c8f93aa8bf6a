#pragma once

#include <optional>

#include "core/capture/FrameHole.h"
#include "qt/frame/CaptureFrame.h"
#include "qt/widgets/QtGeometry.h"

// The capture frame's hole as the engine asks for it.
class CaptureFrameHole final : public FrameHole {
 public:
  // The frame outlives this.
  explicit CaptureFrameHole(const CaptureFrame& frame) : frame_(frame) {}

  std::optional<PixelRect> HoleRect() const override {
    if (frame_.CaptureWidth() <= 0 || frame_.CaptureHeight() <= 0) return std::nullopt;
    return PixelRect(QtGeometry::ToPixelPoint(frame_.HoleOrigin()),
                     {frame_.CaptureWidth(), frame_.CaptureHeight()});
  }

 private:
  const CaptureFrame& frame_;
};
