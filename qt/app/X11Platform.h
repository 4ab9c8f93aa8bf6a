#pragma once

#include "qt/windows/PlatformDevices.h"

// The X11 screen, clipboard and frame desktop when Qt runs on xcb; each is null where it cannot
// be had.
PlatformDevices OpenX11Devices();
