#pragma once

#include <memory>
#include <string>

#include "core/capture/ClipboardSource.h"

// The clipboard of the X server named displayName, read on a connection of its own.
std::unique_ptr<ClipboardSource> CreateX11ClipboardSource(std::string displayName);
