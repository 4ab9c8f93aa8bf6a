#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the program's windows open. The main window and the messages shown before it appear are
// centred on one screen; the capture frame opens beside the main window, so that neither hides
// the other.
namespace WindowPlacement {

// The work area of the screen under the pointer, or of the primary screen.
QRect StartScreenArea();

// The top-left corner of a window of this size centred in area.
QPoint CentredIn(const QRect& area, QSize size);

// The top-left corner for a window of this size beside window, within area: to its left, else to
// its right, each at the top of window; where neither fits, the one that covers less of it.
QPoint Beside(const QRect& window, QSize size, const QRect& area);

}  // namespace WindowPlacement
