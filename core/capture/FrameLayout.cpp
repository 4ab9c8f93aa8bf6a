#include "core/capture/FrameLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// A span of whole pixels from first to last, both included; a negative length counts back from
// its start, so the span is the same pixels as its length's size.
struct Span {
  int first, last;
  static Span Of(int start, int length) {
    return length < 0 ? Span{start + length, start - 1} : Span{start, start + length - 1};
  }
};

// What two rectangles share. Where they share no pixel the result is the empty rectangle; a
// rectangle no wider than nothing still keeps its height where it meets the other's span.
PixelRect Intersected(PixelRect a, PixelRect b) {
  if ((a.width == 0 && a.height == 0) || (b.width == 0 && b.height == 0)) return {};
  const Span ax = Span::Of(a.x, a.width), bx = Span::Of(b.x, b.width);
  const Span ay = Span::Of(a.y, a.height), by = Span::Of(b.y, b.height);
  if (ax.first > bx.last || bx.first > ax.last || ay.first > by.last || by.first > ay.last)
    return {};
  const int left = std::max(ax.first, bx.first), top = std::max(ay.first, by.first);
  return {left, top, std::min(ax.last, bx.last) + 1 - left, std::min(ay.last, by.last) + 1 - top};
}

}  // namespace

PixelRect FrameLayout::Caption() const {
  return {kFrameX, kFrameY, window_.width - 2 * kFrameX, kCaption};
}

PixelRect FrameLayout::Client() const {
  return {kFrameX, kFrameY + kCaption, window_.width - 2 * kFrameX,
          window_.height - 2 * kFrameY - kCaption};
}

PixelRect FrameLayout::Hole() const {
  const PixelRect client = Client();
  return {client.x, client.y, client.width, client.height - kBandHeight};
}

PixelRect FrameLayout::Band() const {
  const PixelRect client = Client();
  return Intersected({client.x, client.Bottom() - kBandHeight, client.width, kBandHeight}, client);
}

PixelRect FrameLayout::Grip() const {
  const PixelRect band = Band();
  return Intersected({band.Right() - kBandHeight, band.y, kBandHeight, band.height}, band);
}

PixelRect FrameLayout::LabelPart() const {
  const PixelRect band = Band();
  return {band.x, band.y + 2, kLabelPartWidth - 2, band.height - 2};
}

PixelRect FrameLayout::RestPart() const {
  // Two pixels apart from the label's part, as the status bar's parts are.
  const PixelRect label = LabelPart();
  const int left = label.Right() + 2;
  return {left, label.y, Grip().x - left, label.height};
}

bool FrameLayout::LabelInCaption() const {
  return Band().height < kBandHeight;
}

PixelRect FrameLayout::Label() const {
  if (!LabelInCaption()) return LabelPart();
  const PixelRect caption = Caption();
  return {caption.Right() - (kLabelPartWidth - 2), caption.y + 1, kLabelPartWidth - 2,
          caption.height - 2};
}

PixelRect FrameLayout::Title() const {
  const PixelRect caption = Caption();
  const int left = caption.x + 4;
  const int right = LabelInCaption() ? Label().x - 3 : caption.Right() - 4;
  return {left, caption.y, right - left, caption.height};
}

FrameLayout::Drag FrameLayout::DragAt(PixelPoint p) const {
  Drag drag;
  if (!PixelRect({0, 0}, window_).Contains(p)) return drag;
  const bool left = p.x < kFrameX;
  const bool right = p.x >= window_.width - kFrameX;
  const bool top = p.y < kFrameY;
  const bool bottom = p.y >= window_.height - kFrameY;
  if (left || right || top || bottom) {
    drag.left = left || (p.x < kCaption && (top || bottom));
    drag.right = right || (p.x >= window_.width - kCaption && (top || bottom));
    drag.top = top || (p.y < kCaption && (left || right));
    drag.bottom = bottom || (p.y >= window_.height - kCaption && (left || right));
  } else if (Grip().Contains(p)) {
    drag.right = drag.bottom = true;
  } else if (Caption().Contains(p)) {
    drag.move = true;
  }
  return drag;
}

PixelSize FrameLayout::CaptureSize(double ratio) const {
  const PixelRect hole = Hole();
  return {DeviceEdge(hole.Right(), ratio) - DeviceEdge(hole.x, ratio),
          DeviceEdge(hole.Bottom(), ratio) - DeviceEdge(hole.y, ratio)};
}

PixelRect FrameLayout::Nudged(PixelRect from, int dx, int dy, int dw, int dh, PixelSize least) {
  return {from.x + dx, from.y + dy, std::max(from.width + dw, least.width),
          std::max(from.height + dh, least.height)};
}

PixelRect FrameLayout::Resized(PixelRect from, const Drag& edges, PixelPoint delta,
                               PixelSize least) {
  PixelRect to = from;
  if (edges.left) to.x = std::min(from.x + delta.x, from.Right() - least.width);
  if (edges.top) to.y = std::min(from.y + delta.y, from.Bottom() - least.height);
  to.width = edges.left    ? from.Right() - to.x
             : edges.right ? std::max(from.width + delta.x, least.width)
                           : from.width;
  to.height = edges.top      ? from.Bottom() - to.y
              : edges.bottom ? std::max(from.height + delta.y, least.height)
                             : from.height;
  return to;
}

int FrameLayout::DeviceEdge(int logical, double ratio) {
  return static_cast<int>(std::lround(logical * ratio));
}

FrameLayout::Margins FrameLayout::DeviceMargins(double ratio) {
  return {DeviceEdge(kFrameX, ratio), DeviceEdge(kFrameY + kCaption, ratio),
          DeviceEdge(kFrameX, ratio), DeviceEdge(kFrameY + kBandHeight, ratio)};
}

PixelSize FrameLayout::DeviceMinimum(double ratio) {
  return {DeviceEdge(kMinimumWidth, ratio), DeviceEdge(kMinimumHeight, ratio)};
}

PixelSize FrameLayout::FirstDeviceSize(double ratio) {
  const Margins margins = DeviceMargins(ratio);
  return {DeviceEdge(kFirstHoleWidth, ratio) + margins.left + margins.right,
          DeviceEdge(kFirstHoleHeight, ratio) + margins.top + margins.bottom};
}

PixelRect FrameLayout::DeviceHole(PixelSize deviceWindow, double ratio) {
  const Margins margins = DeviceMargins(ratio);
  return {margins.left, margins.top, deviceWindow.width - margins.left - margins.right,
          deviceWindow.height - margins.top - margins.bottom};
}
