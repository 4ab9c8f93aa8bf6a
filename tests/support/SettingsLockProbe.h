#pragma once

#include <optional>
#include <string>

// Whether another holder could take the lock of the settings in folder at this moment; the holder
// asks from a thread of its own, as another run would.
bool FolderLockFree(const std::string& folder);

// Whether somebody waits for that lock, as the system lists its locks; none where the system
// does not show it.
std::optional<bool> FolderLockAwaited(const std::string& folder);
