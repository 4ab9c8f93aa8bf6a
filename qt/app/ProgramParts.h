#pragma once

#include <memory>
#include <string>

#include "core/base/Clock.h"
#include "core/control/FailureLog.h"
#include "core/control/ImageWriter.h"
#include "core/control/SoundPlayer.h"
#include "core/control/TimerHost.h"
#include "qt/app/PlatformDevices.h"

// The real implementations of the core's ports that a run works with, made here alone and handed
// to the main window, which gives them to the run and to its own parts.
struct ProgramParts {
  std::string settingsPath;
  std::unique_ptr<Clock> clock;  // the clipboard's threads tell time on it
  PlatformDevices devices;
  std::unique_ptr<SoundPlayer> sounds;
  std::unique_ptr<ImageWriter> writer;
  std::unique_ptr<TimerHost> timers;
  std::unique_ptr<FailureLog> log;
};

// The parts of a run on the settings file at settingsPath, on the platform that Qt runs on.
ProgramParts MakeProgramParts(std::string settingsPath);
