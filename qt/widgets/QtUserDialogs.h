#pragma once

#include <set>
#include <string>

#include "core/control/UserDialogs.h"

class QWidget;

// The user's dialogs as Qt shows them, each modal to the given window alone, so that the capture
// frame stays usable: message boxes captioned "Glimmerbox", at most one of each text at a time;
// the save dialog for the single file; the folder dialog.
class QtUserDialogs final : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* owner) : owner_(owner) {}
  MessageAnswer Show(std::string_view text, MessageStyle style) override;
  std::optional<std::string> ChooseFileName() override;
  std::optional<std::string> ChooseFolder(std::string_view title) override;

 private:
  QWidget* owner_;
  std::set<std::string> open_;  // the texts of the boxes on view
};
