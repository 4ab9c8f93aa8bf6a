#pragma once

#include "core/capture/ScreenDevice.h"

// The screen where the platform offers none to read: every grab fails, so every screen capture
// gives no picture.
class NullScreenDevice final : public ScreenDevice {
 public:
  int Depth() const override { return 0; }
  QRect DesktopRect() const override { return {}; }
  std::optional<QRect> ActiveWindowRect() override { return std::nullopt; }
  bool Grab(const QRect&, ScreenPixels&) override { return false; }
  std::string GrabFailure() const override { return "no screen that can be read here"; }
  QPoint PointerPosition() override { return {}; }
  const CursorPicture& Arrow() override { return arrow_; }

 private:
  CursorPicture arrow_;
};
