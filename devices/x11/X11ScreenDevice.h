#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "core/capture/ScreenDevice.h"

typedef struct _XDisplay Display;

// The screen of the X server behind Qt's own connection, which outlives the device.
std::unique_ptr<ScreenDevice> CreateX11ScreenDevice(xcb_connection_t* connection, Display* display);
