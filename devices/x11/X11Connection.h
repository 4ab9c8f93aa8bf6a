#pragma once

#include <memory>

class ScreenDevice;

// A connection of its own to the X server that DISPLAY names, for a program without a toolkit,
// and the screen device over it. Closed at the end of its scope, after the devices made on it.
class X11Connection {
 public:
  // Nothing when no X server answers. withCursorTheme opens an Xlib display beside it as well,
  // through which alone the cursor theme's arrow is found.
  static std::unique_ptr<X11Connection> Open(bool withCursorTheme);
  virtual ~X11Connection() = default;
  // The screen device over this connection; it lives no longer than the connection.
  virtual std::unique_ptr<ScreenDevice> CreateScreenDevice() = 0;
};
