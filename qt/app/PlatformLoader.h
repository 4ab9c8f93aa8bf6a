#pragma once

#include <memory>
#include <string>

#include "core/control/SoundPlayer.h"
#include "qt/windows/PlatformDevices.h"
#include "qt/windows/ProgramParts.h"

// The devices of the platform that Qt runs on, chosen by its name and the kind of desktop
// session; a null device stands in for any that the platform cannot give, so that neither is
// ever missing.
PlatformDevices LoadPlatformDevices();
// The desktop's sound server, whatever the platform; its player is silent where there is none.
std::unique_ptr<SoundPlayer> LoadSoundPlayer();

// Every part of a run on the settings file at settingsPath, on the platform that Qt runs on.
ProgramParts MakeProgramParts(std::string settingsPath);

// A Wayland desktop session, from its environment: a Wayland display named, or the session's
// type said.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);
