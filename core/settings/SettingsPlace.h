#pragma once

#include <string>
#include <vector>

inline constexpr const char* kSettingsFileName = "Glimmerbox.ini";

// Where the settings file lives: beside the executable when a file is there, else in the user's
// configuration folder for an installed program (one in a folder named bin) and for one whose
// folder cannot be written, so that settings are never lost for want of a writable place; beside
// the executable otherwise (a build folder, an unpacked copy).
struct SettingsPlace {
  std::string executableDir;
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
  std::string home;           // $HOME
};
std::string SettingsFilePath(const SettingsPlace& place);

// The place of the running program, read from the process and the environment.
SettingsPlace CurrentSettingsPlace();

// Where the settings file lives on Windows: beside the executable when a file is there, or when
// its folder can be written and lies in no folder of installed programs (a portable copy);
// otherwise in the user's application data, %APPDATA%\Glimmerbox.
struct WindowsSettingsPlace {
  std::string executableDir;
  std::string appData;                      // %APPDATA%
  std::vector<std::string> programFolders;  // Program Files, and its folder of 32-bit programs
};
std::string SettingsFilePath(const WindowsSettingsPlace& place);

// The place of the running Windows program, read from the process and the environment.
WindowsSettingsPlace CurrentWindowsSettingsPlace();

inline constexpr const char* kLauncherName = "glimmerbox";

// The folder of the launcher that started the window program in windowFolder: the same folder
// in a build tree, binFromLibexec away from it once installed; windowFolder itself when neither
// holds the launcher. The window's settings are placed by that folder, as the launcher's are.
std::string LauncherFolder(const std::string& windowFolder, const std::string& binFromLibexec);
