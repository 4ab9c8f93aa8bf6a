#pragma once

#include <QRect>
#include <vector>

#include "core/resources/DialogTemplates.h"
#include "qt/widgets/DialogUnits.h"

class QButtonGroup;
class QWidget;

// Turns a dialog template into widgets on a given widget, which takes the dialog font, the
// template's size and, for a popup, its caption and a fixed frame without a maximise box. Each
// control carries its id as the property "controlId" (-1 for none) and, when it has one, as its
// object name. A child dialog swallows Enter and Escape, so that they neither close nor reach the
// window it lies in.
class DialogBuilder {
 public:
  struct Built {
    const ControlTemplate* control;
    QWidget* widget;  // null for a child dialog's place
  };

  DialogBuilder(const DialogTemplate& dialogTemplate, QWidget& dialog);

  // The control with this id; null for none.
  QWidget* Control(int id) const;
  template <class Widget>
  Widget* Control(int id) const {
    return qobject_cast<Widget*>(Control(id));
  }
  // The group of the radio button with this id; each button's id in the group is its place in
  // it, counted from 0.
  QButtonGroup* RadioGroup(int id) const;
  // Where the entry with this id lies on the dialog, in pixels; an empty rectangle for none.
  QRect RectOf(int id) const;

  const DialogUnits& Units() const { return units_; }
  const std::vector<Built>& Controls() const { return built_; }

 private:
  DialogUnits units_;
  std::vector<Built> built_;
};
