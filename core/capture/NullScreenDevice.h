#pragma once

#include "core/capture/ScreenDevice.h"

// The screen where the platform offers none to read: every grab fails, so every screen capture
// gives no picture.
class NullScreenDevice final : public ScreenDevice {
 public:
  TargetSet SupportedTargets() const override { return {}; }
  int Depth() const override { return 0; }
  PixelRect DesktopRect() const override { return {}; }
  std::optional<PixelRect> ActiveWindowRect() override { return std::nullopt; }
  bool Grab(const PixelRect&, ScreenPixels&) override { return false; }
  std::string GrabFailure() const override { return "no screen that can be read here"; }
  PixelPoint PointerPosition() override { return {}; }
  const CursorPicture& Arrow() override { return arrow_; }

 private:
  CursorPicture arrow_;
};
