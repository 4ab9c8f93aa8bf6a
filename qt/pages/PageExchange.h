#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/capture/TargetSet.h"
#include "core/control/PageBindings.h"

class DialogBuilder;
class MessagePresenter;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QWidget;

// A page's data exchange: the fields of its binding table bound to its controls, in the order
// they are exchanged.
class PageExchange {
 public:
  // The controls and the values outlive the exchange.
  PageExchange(MessagePresenter& messages, const DialogBuilder& controls, int dialogId,
               CaptureSettings& values);

  // The values shown the first time: each list's item and each up-down's range and position,
  // then every exchanged field.
  void ShowValues();
  // The stored number of the target of the item picked in the list with this id, -1 for none.
  int32_t Picked(int control) const;
  // Each list item whose target is not among targets is greyed out: the keys pass over it.
  void OfferTargets(TargetSet targets);

  // false writes every field into its control. true reads the controls into the fields in their
  // order and stops at the first that fails: it shows its message, gets the keyboard focus with
  // its text selected, and the answer is false.
  bool UpdateData(bool saveAndValidate);

 private:
  void Bind(const PageBinding& binding);
  // A number field as an unsigned number within its page's range, which the key table gives.
  void Number(QLineEdit& edit, int32_t CaptureSettings::*field);
  // A text field, which the edit takes on one line.
  void Text(QLineEdit& edit, std::string& field);
  // 0 unticked, 1 ticked, 2 undetermined.
  void Check(QCheckBox& box, int32_t& field);
  // The index of the ticked button in the group, -1 for none.
  void Radio(QButtonGroup& group, int32_t& field);

  struct Binding {
    QWidget* control;
    std::function<void()> write;
    // The message of a failure, none for success.
    std::function<std::optional<std::string>()> read;
  };

  MessagePresenter& messages_;
  const DialogBuilder& controls_;
  CaptureSettings& values_;
  std::span<const PageBinding> table_;
  std::vector<Binding> bindings_;
};
