/*
 * Gathers the executable's folder and the user's folders for SettingsFilePath to choose from.
 */
#include "core/settings/SettingsPlace.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

SettingsPlace CurrentSettingsPlace() {
  SettingsPlace place;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  place.executableDir = error ? std::string(".") : exe.parent_path().string();
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) place.xdgConfigHome = xdg;
  // An empty HOME counts as unset; the real user's password entry then gives the home, which stays
  // empty without one.
  if (const char* home = std::getenv("HOME"); home && *home) {
    place.home = home;
  } else if (const passwd* user = ::getpwuid(::getuid())) {
    place.home = user->pw_dir;
  }
  return place;
}
