#pragma once

#include <string_view>

#include "core/control/CaptureController.h"
#include "core/control/CommandBarControls.h"
#include "core/control/WindowControls.h"

// The main window as the run tells it: what the capture controller sets of it (the tabs, the
// status text, the output page's fields, the file name and which commands can be used), where the
// run stands and the name of the source.
class SessionView : public WindowControls, public CommandBarControls {
 public:
  virtual void ShowRunState(RunState state) = 0;
  virtual void ShowSourceName(std::string_view name) = 0;
  // The pages' controls read into the working values, as a save takes them.
  virtual void TakeValues() = 0;
};
