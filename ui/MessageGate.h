#pragma once

#include "ui/MessagePresenter.h"

// Passes each message on until it is closed; from then on every message is answered at once with
// its default, and none is shown: an end that the system asks for waits for no one. Such an end
// may come while the window that owns the gate is still being made, from within a message of its
// start, before anyone can close the gate: endAsked, when given, closes it as soon as it holds.
class MessageGate final : public MessagePresenter {
 public:
  explicit MessageGate(MessagePresenter& shown, const bool* endAsked = nullptr)
      : shown_(shown), endAsked_(endAsked) {}

  void Close() { closed_ = true; }

  MessageAnswer Show(std::string_view text, MessageStyle style) override {
    if (closed_ || (endAsked_ != nullptr && *endAsked_))
      return style == MessageStyle::Question ? MessageAnswer::Yes : MessageAnswer::Ok;
    return shown_.Show(text, style);
  }

 private:
  MessagePresenter& shown_;
  const bool* endAsked_;
  bool closed_ = false;
};
