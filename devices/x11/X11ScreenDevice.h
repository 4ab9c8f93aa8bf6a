#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "core/capture/ScreenDevice.h"

typedef struct _XDisplay Display;

// How the device reads the screen. A window that captures again and again keeps a shared memory
// segment from grab to grab; a process that takes one picture and ends reads it as a plain
// GetImage, which costs less than a fresh segment, which the server must first fault in.
enum class X11Grabs { Repeated, Single };

// The screen of the X server behind the given connection (Qt's own in the window), which outlives
// the device. The display serves the cursor theme's arrow.
std::unique_ptr<ScreenDevice> CreateX11ScreenDevice(xcb_connection_t* connection, Display* display,
                                                    X11Grabs grabs = X11Grabs::Repeated);
