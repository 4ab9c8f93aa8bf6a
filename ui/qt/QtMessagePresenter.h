#pragma once

#include <set>
#include <string>

#include "control/MessagePresenter.h"

class QWidget;

// Message boxes captioned "Glimmerbox", modal to the given window alone; at most one of each text
// at a time.
class QtMessagePresenter final : public MessagePresenter {
 public:
  explicit QtMessagePresenter(QWidget* owner) : owner_(owner) {}
  MessageAnswer Show(std::string_view text, MessageStyle style) override;

 private:
  QWidget* owner_;
  std::set<std::string> open_;  // the texts of the boxes on view
};
