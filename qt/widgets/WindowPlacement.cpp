/*
 * Works out where windows open, in plain rectangles; StartScreenArea alone asks the system, and
 * may return an empty rectangle when there is no screen. CentredIn and Beside both pass their
 * corners through Within, which keeps them in the area.
 */
#include "qt/widgets/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

// Room between the two windows, more than a window manager's border on either.
constexpr int kGap = 24;

// QRect::right() is left + width - 1, hence the + 1. The inner std::max keeps the upper bound from
// falling below the lower, which std::clamp requires; a window too large for the area starts at
// its left or top edge.
QPoint Within(const QRect& area, QPoint corner, QSize size) {
  return {
      std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
      std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()))};
}

int Overlap(const QRect& a, const QRect& b) {
  const QRect both = a.intersected(b);
  return both.isEmpty() ? 0 : both.width() * both.height();
}

}  // namespace

namespace WindowPlacement {

QRect StartScreenArea() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QPoint CentredIn(const QRect& area, QSize size) {
  return Within(area,
                {area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2},
                size);
}

QPoint Beside(const QRect& window, QSize size, const QRect& area) {
  const QPoint left = Within(area, {window.left() - kGap - size.width(), window.top()}, size);
  const QPoint right = Within(area, {window.right() + 1 + kGap, window.top()}, size);
  // A tie goes left. With area 0 to 1919, window at 100 and 600 wide, and size 300 wide, left
  // clamps from -224 to 0 and overlaps 200 columns, while right starts at 724 and overlaps none.
  return Overlap(QRect(right, size), window) < Overlap(QRect(left, size), window) ? right : left;
}

}  // namespace WindowPlacement
