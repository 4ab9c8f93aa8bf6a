/*
 * Opens an XCB connection to the default display, with an Xlib one beside it on request, and lends
 * both as raw pointers to the screen device, which must therefore be destroyed first.
 */
#include "devices/x11/X11Connection.h"

#include <X11/Xlib.h>

#include "devices/x11/X11ScreenDevice.h"
#include "devices/x11/XcbHolders.h"

namespace {

struct CloseXlibDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class OwnX11Connection final : public X11Connection {
 public:
  OwnX11Connection(XcbConnection connection, std::unique_ptr<Display, CloseXlibDisplay> display)
      : connection_(std::move(connection)), display_(std::move(display)) {}

  std::unique_ptr<ScreenDevice> CreateScreenDevice() override {
    // A program of one capture: no shared memory segment to set up for it.
    return CreateX11ScreenDevice(connection_.get(), display_.get(), X11Grabs::Single);
  }

 private:
  XcbConnection connection_;
  std::unique_ptr<Display, CloseXlibDisplay> display_;
};

}  // namespace

std::unique_ptr<X11Connection> X11Connection::Open(bool withCursorTheme) {
  XcbConnection connection(xcb_connect(nullptr, nullptr));
  // xcb_connect returns an object even when it fails, so the null test alone would miss an
  // unreachable server.
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return nullptr;
  std::unique_ptr<Display, CloseXlibDisplay> display;
  // A failure here leaves display null and Open still succeeds: the device then falls back to its
  // built-in arrow.
  if (withCursorTheme) display.reset(XOpenDisplay(nullptr));
  return std::make_unique<OwnX11Connection>(std::move(connection), std::move(display));
}
