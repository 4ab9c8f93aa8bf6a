#include "qt/app/ProgramParts.h"

#include "core/control/StandardErrorLog.h"
#include "core/image/OutputFile.h"
#include "qt/app/PlatformLoader.h"
#include "qt/widgets/QtTimerHost.h"

ProgramParts MakeProgramParts(std::string settingsPath) {
  ProgramParts parts;
  // When the settings file was last written is when the counter was last saved.
  parts.writer = std::make_unique<FileImageWriter>(LastChanged(settingsPath));
  parts.settingsPath = std::move(settingsPath);
  parts.clock = std::make_unique<SteadyClock>();
  parts.devices = LoadPlatformDevices();
  parts.sounds = LoadSoundPlayer();
  parts.timers = std::make_unique<QtTimerHost>();
  parts.log = std::make_unique<StandardErrorLog>();
  return parts;
}
