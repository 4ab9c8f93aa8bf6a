/*
 * Turns dialog units into pixels, measured by a font's average character width and height.
 */
#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QPoint>
#include <QString>

QFont DialogUnits::DialogFont() {
  return QFont(QStringLiteral("IPAPGothic"), 9);
}

DialogUnits DialogUnits::Of(const QFont& font) {
  const QFontMetrics metrics(font);
  return DialogUnits(metrics.averageCharWidth(), metrics.height());
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  const QPoint topLeft(X(x), Y(y));
  const QPoint end(X(x + width), Y(y + height));
  // Sized from the converted edges, so rectangles that adjoin in units adjoin in pixels.
  return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}
