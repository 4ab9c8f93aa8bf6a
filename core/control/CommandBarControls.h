#pragma once

#include <string>

// The command bar as the capture controller reads and sets it: the file-name edit and the
// toolbars' buttons.
class CommandBarControls {
 public:
  virtual ~CommandBarControls() = default;
  virtual std::string FileNameText() const = 0;
  virtual void SetFileNameText(const std::string& text) = 0;
  // The file-name edit together with the file-name button.
  virtual void SetFileNameEnabled(bool enabled) = 0;
  virtual void SetCommandEnabled(int command, bool enabled) = 0;
};
