#pragma once

#include <memory>

#include "core/control/SoundPlayer.h"

// The desktop's sound server; silence where there is none.
std::unique_ptr<SoundPlayer> CreateSoundPlayer();
