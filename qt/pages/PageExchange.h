#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MessagePresenter;
struct CaptureSettings;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QWidget;

// A page's data exchange: its fields bound to its controls, in the order they are exchanged.
class PageExchange {
 public:
  explicit PageExchange(MessagePresenter& messages) : messages_(messages) {}

  // A number setting of values as an unsigned number within its page's range, which the key
  // table gives.
  void Number(QLineEdit& edit, CaptureSettings& values, int32_t CaptureSettings::*field);
  // A text setting, which the edit takes on one line.
  void Text(QLineEdit& edit, std::string& field);
  // 0 unticked, 1 ticked, 2 undetermined.
  void Check(QCheckBox& box, int32_t& field);
  // The index of the ticked button in the group, -1 for none.
  void Radio(QButtonGroup& group, int32_t& field);

  // false writes every field into its control. true reads the controls into the fields in their
  // order and stops at the first that fails: it shows its message, gets the keyboard focus with
  // its text selected, and the answer is false.
  bool UpdateData(bool saveAndValidate);

 private:
  struct Binding {
    QWidget* control;
    std::function<void()> write;
    // The message of a failure, none for success.
    std::function<std::optional<std::string>()> read;
  };

  MessagePresenter& messages_;
  std::vector<Binding> bindings_;
};
