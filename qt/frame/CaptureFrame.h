#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/capture/FrameLayout.h"

class QLabel;
class FrameDesktop;
class WindowWatch;

// The hollow, always-on-top window that marks what a frame capture takes. It draws its own
// caption, sizing border and status band; everything between the caption and the band is cut out
// of the window's shape, so the windows beneath show, and take clicks, through the hole. It never
// takes the keyboard focus from the window that has it.
//
// The layout, a FrameLayout of the window's size, is in the widget's own (logical) pixels; what
// the capture engine reads, the hole's size and place, is in device pixels, which differ from
// logical ones under a scale factor.
// Where the desktop places windows to the device pixel, the window's place and size, its shape and
// the hole are kept in device pixels, each rounded once from the layout: every device pixel is a
// place and a size of its own, also under a fractional scale factor.
class CaptureFrame final : public QWidget {
  Q_OBJECT

 public:
  // The window's size at its first showing.
  static QSize FirstSize() {
    const PixelSize size = FrameLayout::FirstSize();
    return {size.width, size.height};
  }

  // Created hidden. The capture size stays 0 x 0 until the frame first gets its size, when it is
  // first shown. The desktop, when given, outlives the frame; it keeps the frame out of
  // taskbars, ends a drag that a quick click began, and places the frame to the device pixel.
  explicit CaptureFrame(FrameDesktop* desktop = nullptr);
  ~CaptureFrame() override;
  CaptureFrame(const CaptureFrame&) = delete;
  CaptureFrame& operator=(const CaptureFrame&) = delete;

  // Shows the frame where it was last, without taking the activation. Returns 1.
  int ShowFrame();
  // Hides the frame; the next showing brings back its position and size. Returns 1.
  int HideFrame();
  // Moves the window by (dx, dy) and changes its width by dw and its height by dh, in the
  // widget's pixels, or in device pixels where the desktop places windows to the device pixel; a
  // size change keeps the top-left corner. Each step starts from where the last one asked the
  // window to be, granted yet or not. Returns 1.
  int NudgeFrame(int dx, int dy, int dw, int dh);
  // Renews the capture size, the window's shape and the size label from the window's size.
  void UpdateFrameRegion();
  // Paints the hole transparent too, for a window system that shows what a shape cuts out as
  // opaque. Called before the first showing.
  void MakeHoleTransparent();

  // The hole's size in device pixels; the height is zero or negative when the window is lower
  // than its caption, borders and status band together.
  int CaptureWidth() const { return captureWidth_; }
  int CaptureHeight() const { return captureHeight_; }
  // The hole's top-left corner on the screen, in device pixels: where a frame capture starts.
  QPoint HoleOrigin() const;
  // What the status bar's first part shows: "<width>x<height>" of the capture size. Where the
  // band has not its whole height, the label shows at the caption's right end.
  const QString& SizeLabel() const { return sizeLabel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  FrameLayout Layout() const { return FrameLayout({width(), height()}); }
  QPoint ToDevice(QPoint global) const;
  void SnapToDevicePixels();
  void ForgetAskedGeometry();
  // The window's device rectangle as the desktop tells it.
  void OnDeviceRect(QRect rect);
  // The first window in device pixels under the present scale factor.
  QSize FirstDeviceSize() const;

  int captureWidth_ = 0;
  int captureHeight_ = 0;
  QString sizeLabel_;
  QLabel* label_;  // a child, which the widget deletes
  bool holeTransparent_ = false;
  FrameDesktop* desktop_;
  // While the desktop tells the window's device rectangle: that rectangle, and the watch.
  std::optional<QRect> deviceRect_;
  std::unique_ptr<WindowWatch> watch_;
  // Until the window manager has mapped the window at its first size.
  bool firstSizing_ = false;
  // Where the last nudge asked the window to be, until the window is there: in device pixels
  // while the device rectangle is known, else in the widget's.
  std::optional<QRect> asked_;

  // A drag handed to the window manager by the last press.
  bool handedOver_ = false;
  // A move or resize that the frame carries out itself, where no window manager takes it.
  FrameLayout::Drag drag_;
  QPointF dragStart_;
  QRect dragStartGeometry_;
};
