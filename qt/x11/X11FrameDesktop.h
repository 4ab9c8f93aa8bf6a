#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "qt/frame/FrameDesktop.h"

// The frame's window system when Qt runs on an X server, XWayland included; the connection is
// Qt's own, which outlives it.
std::unique_ptr<FrameDesktop> CreateX11FrameDesktop(xcb_connection_t* connection);
