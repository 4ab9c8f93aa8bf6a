#pragma once

#include "core/base/PixelGeometry.h"

// The capture frame's geometry for one window size, in the window's own (logical) pixels with
// the origin at its top-left corner: a sizing border around a small caption, the hole, and under
// the hole the opaque band that holds the status bar's size label and its grip. A frame window of
// any toolkit draws and hit-tests from it.
//
// Under a scale factor, what the capture engine reads, the hole's size and place, is in device
// pixels: each edge is rounded once from its logical offset, so the hole is the gap between
// rounded edges and keeps its size and place exact under a fractional factor too.
class FrameLayout {
 public:
  // Our frame metrics: border width and height, and the small caption's height.
  static constexpr int kFrameX = 4;    // cxFrame
  static constexpr int kFrameY = 4;    // cyFrame
  static constexpr int kCaption = 18;  // cyCap
  // The band under the hole that holds the status bar, and the status bar's first part.
  static constexpr int kBandHeight = kCaption + kFrameY;
  static constexpr int kLabelPartWidth = 60;
  // The hole of the first showing.
  static constexpr int kFirstHoleWidth = 320;
  static constexpr int kFirstHoleHeight = 240;
  // The smallest window that dragging or nudging leaves: border, caption and the band's first
  // part and grip stay whole, while the client area may shrink to nothing, which makes the
  // capture height negative.
  static constexpr int kMinimumWidth = 2 * kFrameX + kLabelPartWidth + kBandHeight;
  static constexpr int kMinimumHeight = 2 * kFrameY + kCaption;

  // The window's size at its first showing.
  static constexpr PixelSize FirstSize() {
    return {kFirstHoleWidth + 2 * kFrameX, kFirstHoleHeight + 3 * kFrameY + 2 * kCaption};
  }

  // What a press at a point of the window starts: a move, a resize by some edges, or nothing.
  struct Drag {
    bool move = false;
    bool left = false, top = false, right = false, bottom = false;
    bool AnyEdge() const { return left || top || right || bottom; }
    bool Any() const { return move || AnyEdge(); }
    bool operator==(const Drag&) const = default;
  };

  // The frame around the hole, each side's width.
  struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Margins&) const = default;
  };

  explicit FrameLayout(PixelSize window) : window_(window) {}

  PixelRect Caption() const;
  // Between the caption and the bottom border: the hole above the band.
  PixelRect Client() const;
  // The top of the client area; its height goes below zero when the band does not fit.
  PixelRect Hole() const;
  // The band's whole height, or what of it fits in the client area.
  PixelRect Band() const;
  // The size grip at the band's right end.
  PixelRect Grip() const;
  // The band's two sunken parts: the size label's, and the empty rest up to the grip.
  PixelRect LabelPart() const;
  PixelRect RestPart() const;
  // Where the band has not its whole height, the size label shows at the caption's right end.
  bool LabelInCaption() const;
  PixelRect Label() const;
  // Where the caption's title goes, short of the label when the label is in the caption.
  PixelRect Title() const;
  // The border sizes both ways near a corner, as along a caption's height of either edge; the
  // grip sizes the bottom-right corner; the caption moves; the hole and the band do nothing.
  Drag DragAt(PixelPoint p) const;
  // The hole's size in device pixels while the window lies at a logical place.
  PixelSize CaptureSize(double ratio) const;

  // The window moved by (dx, dy) and sized by (dw, dh), its top-left corner kept, never smaller
  // than least: a nudge, in the pixels the window is placed in.
  static PixelRect Nudged(PixelRect from, int dx, int dy, int dw, int dh, PixelSize least);
  // The window as a resize drag by its edges leaves it after the pointer has gone by delta: the
  // edge opposite the one dragged stays put, also where least stops the drag.
  static PixelRect Resized(PixelRect from, const Drag& edges, PixelPoint delta, PixelSize least);

  // Where an edge at a logical offset from the window's corner lies in device pixels: rounded
  // half away from zero, as the toolkit scales a window's shape rectangle by rectangle.
  static int DeviceEdge(int logical, double ratio);
  // In device pixels: the frame around the hole, and the smallest and the first window.
  static Margins DeviceMargins(double ratio);
  static PixelSize DeviceMinimum(double ratio);
  static PixelSize FirstDeviceSize(double ratio);
  // The hole of a window placed to the device pixel, in the window's device pixels; its height
  // is zero or negative when the window is lower than its decorations.
  static PixelRect DeviceHole(PixelSize deviceWindow, double ratio);

 private:
  PixelSize window_;
};
