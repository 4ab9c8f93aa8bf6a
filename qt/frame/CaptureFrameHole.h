#pragma once

#include <QPoint>
#include <optional>

#include "core/capture/FrameHole.h"
#include "qt/frame/CaptureFrame.h"

// The capture frame's hole as the engine asks for it.
class CaptureFrameHole final : public FrameHole {
 public:
  // The frame outlives this.
  explicit CaptureFrameHole(const CaptureFrame& frame) : frame_(frame) {}

  std::optional<PixelRect> HoleRect() const override {
    if (frame_.CaptureWidth() <= 0 || frame_.CaptureHeight() <= 0) return std::nullopt;
    const QPoint origin = frame_.HoleOrigin();
    return PixelRect(origin.x(), origin.y(), frame_.CaptureWidth(), frame_.CaptureHeight());
  }

 private:
  const CaptureFrame& frame_;
};
