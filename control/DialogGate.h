#pragma once

#include "control/UserDialogs.h"

// Passes each dialog on until it is closed; from then on every dialog is answered at once with
// its default, and none is shown: an end that the system asks for waits for no one.
class DialogGate final : public UserDialogs {
 public:
  explicit DialogGate(UserDialogs& shown) : shown_(shown) {}

  void Close() { closed_ = true; }

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    if (closed_) return style == MessageStyle::Question ? MessageAnswer::Yes : MessageAnswer::Ok;
    return shown_.Show(text, style);
  }
  std::optional<std::string> ChooseFileName() override {
    if (closed_) return std::nullopt;
    return shown_.ChooseFileName();
  }
  std::optional<std::string> ChooseFolder(std::string_view title) override {
    if (closed_) return std::nullopt;
    return shown_.ChooseFolder(title);
  }

 private:
  UserDialogs& shown_;
  bool closed_ = false;
};
