#pragma once

#include <string>

#include "core/base/UniqueFd.h"

// The settings file's lock, held for the lifetime of the object: every reader that goes on to save
// (the command line's counter, the window's own save) takes it, so that no save is based on a file
// that another save has since replaced. It locks the folder the file lies in (through links), not
// the file, which a save replaces. Where the folder is missing there is no file to advance, and
// nothing is locked.
class SettingsLock {
 public:
  // Waits until the lock is had; Held() is false when the folder cannot be opened or locked.
  explicit SettingsLock(const std::string& settingsPath);
  bool Held() const { return folder_.valid(); }

 private:
  UniqueFd folder_;
};
