#pragma once

#include <string_view>

// The main window as the capture controller sets it: its tabs, its status bar and the output
// page's display of its values.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void SetTabsEnabled(bool enabled) = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  // The output page shows its fields again, the counter just advanced among them.
  virtual void RefreshOutputPage() = 0;
};
