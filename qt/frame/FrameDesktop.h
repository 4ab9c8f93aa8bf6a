#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

// Held while a window's moves and resizes are to be told; dropping it ends the telling.
class WindowWatch {
 public:
  virtual ~WindowWatch() = default;
};

// What the capture frame asks of the window system beyond Qt. This one is for a window system
// that has none of it to give: every operation does what Qt alone does, or nothing.
class FrameDesktop {
 public:
  virtual ~FrameDesktop() = default;

  // Asks the desktop to give the window, created and not yet shown, no entry of its own in a
  // taskbar or a pager. Asked before each showing: a window manager forgets it on hiding.
  virtual void KeepOffTaskbars(QWindow& /*window*/) {}
  // Ends the move or resize of the window that Qt handed to the window manager, where the button
  // went up before the window manager took the pointer.
  virtual void CancelDrag(QWindow& /*window*/) {}

  // Where a window system places windows to the device pixel, whatever scale Qt draws at: the
  // window's rectangle on the screen as the server has it, in device pixels.
  virtual std::optional<QRect> WindowRect(QWindow& /*window*/) { return std::nullopt; }
  // Asks for the window at rect, in device pixels.
  virtual void PlaceWindow(QWindow& /*window*/, const QRect& /*rect*/) {}
  // Makes the window's shape its whole size minus hole, both in device pixels of the window;
  // an empty hole cuts nothing.
  virtual void CutHole(QWindow& /*window*/, QSize /*size*/, const QRect& /*hole*/) {}
  // Tells changed each new rectangle of the window, in device pixels, also a change too small
  // for Qt's own pixels to show, while the watch is held. Nothing where WindowRect gives nothing.
  virtual std::unique_ptr<WindowWatch> WatchWindow(QWindow& /*window*/,
                                                   const std::function<void(QRect)>& /*changed*/) {
    return nullptr;
  }
};
