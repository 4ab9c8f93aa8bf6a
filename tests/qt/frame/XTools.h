#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "qt/frame/PressCounter.h"
#include "qt/frame/QtPrinters.h"

// The X server as other programs see it: xdotool for the pointer and the window geometry that the
// server holds, ImageMagick's import for the pixels it shows. All coordinates are device pixels.
namespace xtools {

// Runs a tool to its end while this process goes on handling its own events, so that our windows
// answer what the tool does to them. Returns what the tool printed.
inline QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted()) {
    ADD_FAILURE() << program.toStdString() << " did not start";
    return {};
  }
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
    ADD_FAILURE() << program.toStdString() << " did not end";
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline void Xdotool(const QStringList& arguments) {
  Run(QStringLiteral("xdotool"), arguments);
}

inline QPoint PointerPosition() {
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("X=(-?\\d+)\\s+Y=(-?\\d+)"))
          .match(Run(QStringLiteral("xdotool"), {"getmouselocation", "--shell"}));
  return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint();
}

// Returns once the pointer is there. (xdotool's --sync waits for a motion, so a move to where the
// pointer already is would hang until xdotool gives up.)
inline void MovePointer(QPoint to) {
  if (PointerPosition() == to) return;
  Xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())});
}

inline void ClickAt(QPoint at) {
  MovePointer(at);
  Xdotool({"click", "1"});
}

// Where the server has the window, with whatever frame a window manager put around it left out.
inline QRect WindowGeometry(const QWidget& window) {
  const QString text =
      Run(QStringLiteral("xdotool"), {"getwindowgeometry", QString::number(window.winId())});
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"),
                         QRegularExpression::DotMatchesEverythingOption)
          .match(text);
  if (!match.hasMatch()) return {};
  return QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
               match.captured(4).toInt());
}

// Presses the first button at from on window, moves the pointer by `by` and lets go once arrived
// holds (or after a few tries).
template <typename Arrived>
void Drag(QWidget& window, QPoint from, QPoint by, Arrived arrived) {
  PressCounter counter;
  window.installEventFilter(&counter);
  MovePointer(from);
  Xdotool({"mousedown", "1"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.presses == 1; }, 5000));
  window.removeEventFilter(&counter);
  for (int step = 1; step <= 4; ++step)
    MovePointer(from + by * step / 4);
  // A window manager takes over when it gets to the request, perhaps after the pointer moved:
  // the next motion takes the window to where the pointer is.
  for (int wiggle = 0; wiggle < 10 && !QTest::qWaitFor(arrived, 500); ++wiggle) {
    MovePointer(from + by + QPoint(1, 1));
    MovePointer(from + by);
  }
  Xdotool({"mouseup", "1"});
}

// The screen's pixels in area, as the server shows them, read by a program that is not ours.
inline QImage GrabScreen(const QRect& area) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("screen.png"));
  Run(QStringLiteral("/usr/bin/import"), {"-window", "root", "-crop",
                                          QStringLiteral("%1x%2+%3+%4")
                                              .arg(area.width())
                                              .arg(area.height())
                                              .arg(area.x())
                                              .arg(area.y()),
                                          "+repage", file});
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

}  // namespace xtools
