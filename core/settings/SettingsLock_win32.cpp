#include "core/settings/SettingsLock.h"

#include <windows.h>

#include <cstdio>
#include <optional>

#include "core/base/FollowLinks.h"
#include "core/base/WindowsPath.h"

// The system locks ranges of files, not folders, and a lock file beside the settings would be one
// more file in the user's folder: the lock is a mutex named after the very folder, by its volume
// and its number there, which every program of the user's session finds by that name. The system
// gives it back when the process ends, however it ends.
struct SettingsLock::Hold {
  explicit Hold(HANDLE taken) : mutex(taken) {}
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  HANDLE mutex;
};

SettingsLock::SettingsLock(const std::string& settingsPath) {
  const std::optional<std::string> target = FollowLinks(settingsPath);
  if (!target) return;
  const UniqueFd folder = OpenForStatus(LongPath(FolderOf(*target)), LastLink::Followed);
  const std::optional<FileStatus> info = folder.valid() ? StatusOf(folder) : std::nullopt;
  if (!info || info->kind != FileKind::Folder) return;
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof *name, L"Local\\Glimmerbox.settings.%llx.%llx",
                static_cast<unsigned long long>(info->identity.volume),
                static_cast<unsigned long long>(info->identity.node));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return;
  // A holder that ended without giving it back leaves it abandoned, and it is had all the same.
  const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return;
  }
  hold_ = std::make_unique<Hold>(mutex);
}

SettingsLock::~SettingsLock() = default;
