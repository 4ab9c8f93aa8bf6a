/*
 * Builds the screen and frame devices on Qt's own X connection, and the clipboard source from the
 * display's name.
 */
#include "qt/app/X11Platform.h"

#include <QGuiApplication>

#include "devices/x11/X11ClipboardSource.h"
#include "devices/x11/X11ScreenDevice.h"
#include "qt/x11/X11FrameDesktop.h"

// After Qt's headers: Xlib's macros would trip over Qt's own.
#include <X11/Xlib.h>

PlatformDevices OpenX11Devices() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Without an X11 application the set stays empty, and LoadPlatformDevices puts null devices in
  // the gaps.
  if (x11 == nullptr || x11->connection() == nullptr) return {};
  Display* display = x11->display();
  // DisplayString reads through its pointer, hence the null test.
  return {CreateX11ScreenDevice(x11->connection(), display),
          CreateX11ClipboardSource(display != nullptr ? DisplayString(display) : ""),
          CreateX11FrameDesktop(x11->connection())};
}
