#pragma once

#include "capture/PlatformDevices.h"

// The X11 screen and clipboard when Qt runs on xcb; either is null where it cannot be had.
PlatformDevices OpenX11Devices();
