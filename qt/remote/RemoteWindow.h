#pragma once

#include <string_view>

#include "core/control/CaptureController.h"
#include "core/control/CaptureRequest.h"

// The window as its commands from the session bus reach it.
class RemoteWindow {
 public:
  virtual ~RemoteWindow() = default;
  // Presses the command's button as a click does; false, with nothing done, when the button
  // cannot be used now. refusal then says why, unless the window has said so itself in a message.
  virtual bool Press(int command, std::string_view& refusal) = 0;
  virtual RunState State() const = 0;
  virtual RequestedPicture CaptureRequested(const CaptureRequest& request) = 0;
  // Shown, raised and given the focus.
  virtual void ComeForward() = 0;
};
