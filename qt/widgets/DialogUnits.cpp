#include "qt/widgets/DialogUnits.h"

#include <QFontMetrics>
#include <QPoint>
#include <QString>

QFont DialogUnits::DialogFont() {
  return QFont(QStringLiteral("IPAPGothic"), 9);
}

DialogUnits DialogUnits::Of(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width as a dialog manager takes it: the mean advance of the 52 Latin letters,
  // rounded. The font's own figure for it runs narrower for Japanese faces, and the dialogs' texts
  // would then not fit their rectangles.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogUnits((letters + 26) / 52, metrics.height());
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  const QPoint topLeft(X(x), Y(y));
  const QPoint end(X(x + width), Y(y + height));
  return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}
