#pragma once

#include "control/MessagePresenter.h"

// Passes each message on until it is closed; from then on every message is answered at once with
// its default, and none is shown: an end that the system asks for waits for no one.
class MessageGate final : public MessagePresenter {
 public:
  explicit MessageGate(MessagePresenter& shown) : shown_(shown) {}

  void Close() { closed_ = true; }

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    if (closed_) return style == MessageStyle::Question ? MessageAnswer::Yes : MessageAnswer::Ok;
    return shown_.Show(text, style);
  }

 private:
  MessagePresenter& shown_;
  bool closed_ = false;
};
