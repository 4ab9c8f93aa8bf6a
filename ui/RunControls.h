#pragma once

#include <string>
#include <string_view>

// The controls that the capture controller reads and sets: the command bar's file-name edit and
// buttons, the main window's tabs and status bar, and the output page's display of its values.
class RunControls {
 public:
  virtual ~RunControls() = default;
  virtual std::string FileNameText() const = 0;
  virtual void SetFileNameText(const std::string& text) = 0;
  // The file-name edit together with the file-name button.
  virtual void SetFileNameEnabled(bool enabled) = 0;
  virtual void SetTabsEnabled(bool enabled) = 0;
  virtual void SetCommandEnabled(int command, bool enabled) = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  // The output page shows its fields again, the counter just advanced among them.
  virtual void RefreshOutputPage() = 0;
};
