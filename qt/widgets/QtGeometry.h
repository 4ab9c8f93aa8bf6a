#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "core/base/PixelGeometry.h"

// The core's plain pixel geometry and Qt's, one into the other.
namespace QtGeometry {

inline QRect ToQRect(PixelRect r) {
  return {r.x, r.y, r.width, r.height};
}
inline PixelRect ToPixelRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}
inline QSize ToQSize(PixelSize s) {
  return {s.width, s.height};
}
inline PixelPoint ToPixelPoint(QPoint p) {
  return {p.x(), p.y()};
}

}  // namespace QtGeometry
