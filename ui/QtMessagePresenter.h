#pragma once

#include "ui/MessagePresenter.h"

class QWidget;

// Message boxes captioned "Glimmerbox", modal to the given window alone.
class QtMessagePresenter final : public MessagePresenter {
 public:
  explicit QtMessagePresenter(QWidget* owner) : owner_(owner) {}
  MessageAnswer Show(std::string_view text, MessageStyle style) override;

 private:
  QWidget* owner_;
};
