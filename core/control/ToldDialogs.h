#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/control/UserDialogs.h"

// Passes each dialog on to the dialogs shown. A message is first told to whoever listens, before
// it waits for its answer: a command given from outside the window learns what the window says to
// it while the box is still on view.
class ToldDialogs final : public UserDialogs {
 public:
  using Listener = std::function<void(std::string_view text)>;

  explicit ToldDialogs(std::unique_ptr<UserDialogs> shown) : shown_(std::move(shown)) {}

  // The one listener from now on, instead of the one before, which is given back; none: nobody
  // listens.
  Listener Listen(Listener listener) { return std::exchange(listener_, std::move(listener)); }

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    if (listener_) listener_(text);
    return shown_->Show(text, style);
  }
  std::optional<std::string> ChooseFileName() override { return shown_->ChooseFileName(); }
  std::optional<std::string> ChooseFolder(std::string_view title) override {
    return shown_->ChooseFolder(title);
  }

 private:
  std::unique_ptr<UserDialogs> shown_;
  Listener listener_;
};
