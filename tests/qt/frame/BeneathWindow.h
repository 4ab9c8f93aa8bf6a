#pragma once

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QWidget>
#include <vector>

// A plain window in one colour that notes where it was pressed: what lies under the frame.
class BeneathWindow final : public QWidget {
 public:
  static constexpr QRgb kColour = qRgb(255, 0, 255);

  explicit BeneathWindow(const QRect& geometry) : QWidget(nullptr, Qt::FramelessWindowHint) {
    setGeometry(geometry);
  }

  std::vector<QPoint> presses;  // in this window's pixels

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(kColour)); }
  void mousePressEvent(QMouseEvent* event) override {
    presses.push_back(event->position().toPoint());
  }
};
