#pragma once

#include <memory>

#include "core/capture/ClipboardSource.h"
#include "core/capture/ScreenDevice.h"
#include "qt/frame/FrameDesktop.h"

// What capturing takes from the platform: its screen and its clipboard, and the window system
// that the capture frame lives in.
struct PlatformDevices {
  std::unique_ptr<ScreenDevice> screen;
  std::unique_ptr<ClipboardSource> clipboard;
  std::unique_ptr<FrameDesktop> frameDesktop;
};
