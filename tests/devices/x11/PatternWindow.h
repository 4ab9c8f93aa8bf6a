#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

// A frameless window of known pixels: four solid quadrants, with one odd pixel in the top-left
// corner so that a picture turned upside down or mirrored cannot pass.
class PatternWindow final : public QWidget {
 public:
  static constexpr QRgb kTopLeft = 0xff2040e0, kTopRight = 0xff20c040, kBottomLeft = 0xffe08020,
                        kBottomRight = 0xff9050a0, kCorner = 0xffffffff;

  explicit PatternWindow(QRect geometry, Qt::WindowFlags flags = Qt::FramelessWindowHint |
                                                                 Qt::WindowStaysOnTopHint |
                                                                 Qt::X11BypassWindowManagerHint) {
    setWindowFlags(flags);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
  }

  // The colour this window shows at a point of its own.
  QRgb ColourAt(int x, int y) const {
    if (x == 0 && y == 0) return kCorner;
    const bool right = x >= width() / 2, bottom = y >= height() / 2;
    return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(0, 0, w / 2, h / 2, QColor(kTopLeft));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(kTopRight));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(kBottomLeft));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(kBottomRight));
    p.fillRect(0, 0, 1, 1, QColor(kCorner));
  }
};
