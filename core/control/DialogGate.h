#pragma once

#include "core/control/UserDialogs.h"

// Passes each dialog on until it is closed; from then on every dialog is answered at once with
// its default, and none is shown: an end that the system asks for waits for no one. Such an end
// may come while the window that owns the gate is still being made, from within a message of its
// start, before anyone can close the gate: endAsked, when given, closes it as soon as it holds.
class DialogGate final : public UserDialogs {
 public:
  explicit DialogGate(UserDialogs& shown, const bool* endAsked = nullptr)
      : shown_(shown), endAsked_(endAsked) {}

  void Close() { closed_ = true; }

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    if (Closed()) return style == MessageStyle::Question ? MessageAnswer::Yes : MessageAnswer::Ok;
    return shown_.Show(text, style);
  }
  std::optional<std::string> ChooseFileName() override {
    if (Closed()) return std::nullopt;
    return shown_.ChooseFileName();
  }
  std::optional<std::string> ChooseFolder(std::string_view title) override {
    if (Closed()) return std::nullopt;
    return shown_.ChooseFolder(title);
  }

 private:
  bool Closed() const { return closed_ || (endAsked_ != nullptr && *endAsked_); }

  UserDialogs& shown_;
  const bool* endAsked_;
  bool closed_ = false;
};
