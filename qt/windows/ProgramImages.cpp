/*
 * Draws the toolbar images and the program's icon with QPainter instead of loading them.
 * DrawCamera is shared by the Start button and the icon, so a change to it alters both.
 */
#include "qt/windows/ProgramImages.h"

#include <QPainter>
#include <QPainterPath>

#include "core/control/CommandIds.h"

namespace {

constexpr QColor kInk(40, 40, 48);

// A camera body with its lens: the program's own sign.
void DrawCamera(QPainter& p, const QRectF& box) {
  // Sizes are fractions of the box, so one drawing serves all scales: the pen is 1 wide in a box
  // of 16 and 2 in one of 32.
  const qreal w = box.width(), h = box.height();
  p.setPen(QPen(kInk, w / 16));
  p.setBrush(QColor(70, 110, 180));
  p.drawRoundedRect(QRectF(box.x() + w * 0.06, box.y() + h * 0.28, w * 0.88, h * 0.6), w / 10,
                    w / 10);
  // The hump ends at 0.30 of the height and the body begins at 0.28, so the two overlap and leave
  // no gap.
  p.drawRect(QRectF(box.x() + w * 0.3, box.y() + h * 0.14, w * 0.3, h * 0.16));
  p.setBrush(QColor(235, 240, 250));
  p.drawEllipse(QPointF(box.center().x(), box.y() + h * 0.58), w * 0.22, w * 0.22);
}

QPixmap Blank() {
  QPixmap pixmap(16, 15);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

namespace ProgramImages {

QPixmap ToolbarImage(int command) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (command) {
    case kCommandFileName: {  // a sheet with a folded corner and lines of text
      QPainterPath sheet;
      // Corners lie on half coordinates so that a pen 1 wide fills whole pixels: a vertical line
      // at 3.5 covers 3 to 4 and stays sharp under antialiasing.
      sheet.moveTo(3.5, 1.5);
      sheet.lineTo(10.5, 1.5);
      sheet.lineTo(13.5, 4.5);
      sheet.lineTo(13.5, 13.5);
      sheet.lineTo(3.5, 13.5);
      sheet.closeSubpath();
      p.setPen(QPen(kInk, 1));
      p.setBrush(Qt::white);
      p.drawPath(sheet);
      p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
      p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
      for (qreal y : {7.5, 9.5, 11.5})
        p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
      break;
    }
    case kCommandStart:  // the camera: take a picture
      DrawCamera(p, QRectF(0, 0, 16, 15));
      break;
    case kCommandStop:
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(200, 40, 40));
      p.drawRect(QRectF(3.5, 3, 9, 9));
      break;
    case kCommandContinuous: {  // two frames, one behind the other, and a loop
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(200, 215, 240));
      p.drawRect(QRectF(5.5, 1.5, 9, 7));
      p.setBrush(QColor(70, 110, 180));
      // Drawn second, so it covers part of the other frame.
      p.drawRect(QRectF(1.5, 5.5, 9, 7));
      p.setPen(QPen(QColor(30, 140, 60), 1.5));
      // Angles are in sixteenths of a degree, and a negative span runs clockwise: from twelve
      // o'clock through three and six to nine, leaving the upper left quarter open.
      p.drawArc(QRectF(9, 8, 6, 6), 90 * 16, -270 * 16);
      break;
    }
    case kCommandTimer: {  // a clock face with its hands
      p.setPen(QPen(kInk, 1));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 7.5), 6.5, 6.5);
      p.setPen(QPen(kInk, 1.5));
      p.drawLine(QPointF(8, 7.5), QPointF(8, 3));
      p.drawLine(QPointF(8, 7.5), QPointF(11, 9));
      break;
    }
    default:
      return QPixmap();
  }
  return pixmap;
}

QImage ProgramIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawCamera(p, QRectF(0, 0, size, size));
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is drawn afresh, not scaled from the other, so the thin lines suit both.
  for (int size : {16, 32})
    icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

}  // namespace ProgramImages
