#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "core/control/CaptureSource.h"
#include "core/resources/DialogTemplates.h"
#include "core/settings/CaptureSettings.h"

// How a page moves one of its fields between the working values and a control.
enum class ExchangeKind {
  // An unsigned number in an edit, within the key table's range for the field, stepped by an
  // up-down control that takes that range and the field as its position when the page is first
  // shown.
  Number,
  Text,        // an edit on one line
  Check,       // a check box: 0, 1 or 2
  RadioGroup,  // the index of the ticked button of the group that the control starts, -1 for none
  // A list whose items stand for capture targets. It takes no part in the page's exchange: it
  // shows its field when the page is first shown, and the field takes the item the user picks.
  List,
};

// One field of a page bound to its control.
struct PageBinding {
  int control;
  ExchangeKind kind;
  std::variant<int32_t CaptureSettings::*, std::string CaptureSettings::*> field;
  int upDown = ControlIds::kNoId;          // Number: its up-down control
  std::span<const CaptureTarget> items{};  // List: the target of each item, in the items' order
};

namespace PageBindings {

// The bindings of one of the pages of DialogIds, in the order of the page's exchange; empty for
// any other dialog.
std::span<const PageBinding> Of(int dialogId);

// The stored number of a list's item, -1 for none; and the item that shows a stored number,
// -1 for a number that no item stands for.
int32_t StoredTarget(const PageBinding& list, int item);
int ItemOf(const PageBinding& list, int32_t stored);

}  // namespace PageBindings
