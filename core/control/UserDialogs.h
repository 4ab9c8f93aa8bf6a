#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/control/MessagePresenter.h"

// Everything the program asks its user in a dialog of its own, each waiting for the answer: its
// messages, the single file's name and the sequential files' folder.
class UserDialogs : public MessagePresenter {
 public:
  // The name for the single file from a save dialog, which asks nothing about a file that exists
  // already; nothing when the user cancels.
  virtual std::optional<std::string> ChooseFileName() = 0;
  // A folder from a folder dialog under title; nothing when the user cancels.
  virtual std::optional<std::string> ChooseFolder(std::string_view title) = 0;
};
