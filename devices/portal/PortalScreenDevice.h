#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/base/UniqueFd.h"
#include "core/capture/ScreenDevice.h"
#include "devices/portal/EventWait.h"
#include "devices/portal/FrameStreams.h"
#include "devices/portal/RestoreTokenFile.h"
#include "devices/portal/ScreenGrants.h"

// What the Wayland screen device is made of: the desktop's grants, the streams they open, the
// screens' places as the window system knows them, the wait for what other processes answer,
// and where the grant is remembered. A program without windows leaves screens, pointer and
// redraw empty: the screens' places are then the streams' own.
struct PortalParts {
  std::unique_ptr<ScreenGrants> grants;
  std::function<std::unique_ptr<FrameStreams>(UniqueFd remote, const std::vector<uint32_t>& nodes)>
      openStreams;
  std::function<std::vector<PixelRect>()> screens;
  std::function<PixelPoint()> pointer;
  EventWait wait;
  // Draws the program's own windows again.
  std::function<void()> redraw;
  RestoreTokenFile tokens;
};

// What the device asks of the toolkit that shows the program's windows: the screens' places as
// the window system knows them (a stream's own hints do not say which), the pointer's place, and
// every window of the program on view painted again. Left empty, as a program without windows
// does, the desktop is what the streams say it is.
struct PortalWindowSystem {
  std::function<std::vector<PixelRect>()> screens;
  std::function<PixelPoint()> pointer;
  std::function<void()> redraw;
};

// The screen of a Wayland desktop, which only its screen-sharing service may read: the stream of
// every shared monitor, opened at the first capture and kept open.
std::unique_ptr<ScreenDevice> CreatePortalScreenDevice(PortalWindowSystem windowSystem);
std::unique_ptr<ScreenDevice> CreatePortalScreenDevice(PortalParts parts);
