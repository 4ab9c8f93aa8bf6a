#pragma once

#include <string_view>

enum class MessageStyle {
  Exclamation,  // an OK button
  Question,     // Yes and No buttons
};

enum class MessageAnswer { Ok, Yes, No };

// Shows the user one modal message with the application's caption and waits for the answer.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual MessageAnswer Show(std::string_view text, MessageStyle style) = 0;
};
