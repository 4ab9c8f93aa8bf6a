#pragma once

#include <QEvent>
#include <QObject>

// Counts the mouse presses that reach the object it filters.
class PressCounter final : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};
