#pragma once

#include <memory>

#include "capture/ClipboardSource.h"
#include "capture/ScreenDevice.h"

// What capturing takes from the platform: its screen and its clipboard.
struct PlatformDevices {
  std::unique_ptr<ScreenDevice> screen;
  std::unique_ptr<ClipboardSource> clipboard;
};
