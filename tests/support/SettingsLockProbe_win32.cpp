#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/SettingsLockProbe.h"

// The lock is a mutex named after the folder's volume and number; a mutex is had again by the
// thread that holds it, so the probe asks from another thread.
bool FolderLockFree(const std::string& folder) {
  HANDLE handle =
      ::CreateFileW(std::filesystem::path(folder).wstring().c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return false;
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof *name, L"Local\\Glimmerbox.settings.%llx.%llx",
                static_cast<unsigned long long>(info.dwVolumeSerialNumber),
                (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  bool free = false;
  std::thread([&] {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return;
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    free = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (free) ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }).join();
  return free;
}

// Nobody can tell who waits for a mutex.
std::optional<bool> FolderLockAwaited(const std::string&) {
  return std::nullopt;
}
