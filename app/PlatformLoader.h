#pragma once

#include "capture/PlatformDevices.h"

// The devices of the platform that Qt runs on, chosen by its name; a null device stands in for
// any that the platform cannot give, so that neither is ever missing.
PlatformDevices LoadPlatformDevices();
