#pragma once

#include <memory>

#include "capture/ClipboardSource.h"
#include "capture/FrameDesktop.h"
#include "capture/ScreenDevice.h"

// What capturing takes from the platform: its screen and its clipboard, and the window system
// that the capture frame lives in.
struct PlatformDevices {
  std::unique_ptr<ScreenDevice> screen;
  std::unique_ptr<ClipboardSource> clipboard;
  std::unique_ptr<FrameDesktop> frameDesktop;
};
