#pragma once

#include <functional>
#include <string_view>

// What the settings pages tell the run of the user's changes.
class PageCommands {
 public:
  virtual ~PageCommands() = default;
  // The user chose the source numbered target; showTarget brings the page in line with it once
  // the working values hold it.
  virtual void SelectTarget(int target, const std::function<void()>& showTarget) = 0;
  // The name of the source in force, as the page lists it.
  virtual void ShowSourceName(std::string_view name) = 0;
  // A value changed that decides which commands can be used.
  virtual void ValuesChanged() = 0;
};
