#pragma once

#include <string>

#include "qt/windows/PlatformDevices.h"
#include "qt/windows/ProgramParts.h"

// The devices of the platform that Qt runs on, chosen by its name and the kind of desktop
// session; a null device stands in for any that the platform cannot give, so that neither is
// ever missing.
PlatformDevices LoadPlatformDevices();

// Every part of a run on the settings file at settingsPath, on the platform that Qt runs on.
ProgramParts MakeProgramParts(std::string settingsPath);

// A Wayland desktop session, from its environment: a Wayland display named, or the session's
// type said.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);
