#pragma once

#include <string>

#include "core/control/CaptureRequest.h"

// The user's running window, as the command line reaches it. Each call says whether a window
// answered; message receives the window's words, or the path of the file it wrote.
class WindowRemote {
 public:
  enum class Answer {
    Done,      // the window carried it out
    NoWindow,  // no window of this user runs
    Failed,    // a window runs and refused or failed; message says why
  };
  virtual ~WindowRemote() = default;
  // What the window's Start button does, in its current mode and source.
  virtual Answer Start(std::string& message) = 0;
  // What the window's Stop button does.
  virtual Answer Stop(std::string& message) = 0;
  // One picture under the window's own sequential naming; message receives the file's path.
  virtual Answer Capture(const CaptureRequest& request, std::string& message) = 0;
};
