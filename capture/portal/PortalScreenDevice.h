#pragma once

#include <memory>

#include "capture/ScreenDevice.h"

// The screen of a Wayland desktop, which only its screen-sharing service may read: the stream of
// every shared monitor, opened at the first capture and kept open.
std::unique_ptr<ScreenDevice> CreatePortalScreenDevice();
