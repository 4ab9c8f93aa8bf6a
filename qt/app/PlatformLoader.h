#pragma once

#include "qt/app/PlatformDevices.h"

// The devices of the platform that Qt runs on, chosen by its name and the kind of desktop
// session; a null device stands in for any that the platform cannot give, so that neither is
// ever missing.
PlatformDevices LoadPlatformDevices();

// A Wayland desktop session, from its environment: a Wayland display named, or the session's
// type said.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);
