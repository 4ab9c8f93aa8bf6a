#pragma once

#include <memory>
#include <string>

// The settings file's lock, held for the lifetime of the object: every reader that goes on to save
// (the command line's counter, the window's own save) takes it, so that no save is based on a file
// that another save has since replaced. It locks the folder the file lies in (through links), not
// the file, which a save replaces. Where the folder is missing there is no file to advance, and
// nothing is locked. It is given back by the thread that took it, as every scope that holds it
// does.
class SettingsLock {
 public:
  // Waits until the lock is had; Held() is false when the folder cannot be opened or locked.
  explicit SettingsLock(const std::string& settingsPath);
  ~SettingsLock();
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  bool Held() const { return hold_ != nullptr; }

 private:
  // What the system holds for the lock, known only to the system's own source.
  struct Hold;
  std::unique_ptr<Hold> hold_;
};
