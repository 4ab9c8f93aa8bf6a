#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units to pixels, from the metrics of a dialog's font: a horizontal unit is a quarter of
// the average character width, a vertical unit an eighth of the character height.
class DialogUnits {
 public:
  DialogUnits(int averageCharWidth, int charHeight)
      : averageCharWidth_(averageCharWidth), charHeight_(charHeight) {}

  // "IPAPGothic" at 9 points, the font every dialog of the program is laid out in.
  static QFont DialogFont();
  static DialogUnits Of(const QFont& font);

  int X(int units) const { return units * averageCharWidth_ / 4; }
  int Y(int units) const { return units * charHeight_ / 8; }
  // Both edges are converted, not the size, so that controls that meet in dialog units still
  // meet in pixels.
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }

 private:
  int averageCharWidth_;
  int charHeight_;
};
