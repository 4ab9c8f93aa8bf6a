#pragma once

#include <memory>

#include "core/control/SoundPlayer.h"
#include "qt/app/PlatformDevices.h"

// The devices of the platform that Qt runs on, chosen by its name and the kind of desktop
// session; a null device stands in for any that the platform cannot give, so that neither is
// ever missing.
PlatformDevices LoadPlatformDevices();
// The desktop's sound server, whatever the platform; its player is silent where there is none.
std::unique_ptr<SoundPlayer> LoadSoundPlayer();

// A Wayland desktop session, from its environment: a Wayland display named, or the session's
// type said.
bool IsWaylandSession(const char* waylandDisplay, const char* sessionType);
