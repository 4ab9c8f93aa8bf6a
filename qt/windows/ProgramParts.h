#pragma once

#include <memory>
#include <string>

#include "core/base/Clock.h"
#include "core/control/FailureLog.h"
#include "core/control/ImageWriter.h"
#include "core/control/SoundPlayer.h"
#include "core/control/TimerHost.h"
#include "qt/windows/PlatformDevices.h"

// The real implementations of the core's ports that a run works with: the app's loader makes them
// (MakeProgramParts) and hands them to the main window, which gives them to the run and to its own
// parts.
struct ProgramParts {
  std::string settingsPath;
  std::unique_ptr<Clock> clock;  // the clipboard's threads tell time on it
  PlatformDevices devices;
  std::unique_ptr<SoundPlayer> sounds;
  std::unique_ptr<ImageWriter> writer;
  std::unique_ptr<TimerHost> timers;
  std::unique_ptr<FailureLog> log;
};
