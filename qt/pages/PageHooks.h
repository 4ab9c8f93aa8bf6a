#pragma once

#include <functional>
#include <string_view>

// What the settings pages ask of the window they lie in; any hook may be empty.
struct PageHooks {
  // Puts the capture source's name into the second part of the status bar.
  std::function<void(std::string_view)> showSourceName;
  // Brings the command buttons in line with the working values.
  std::function<void()> setIdleButtons;
  // Join and leave the clipboard's change notices. The pages call them at every change of source;
  // they act only while the source, which they read from the input page's values, is the
  // clipboard.
  std::function<void()> joinClipboard, leaveClipboard;
};
