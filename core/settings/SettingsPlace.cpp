#include "core/settings/SettingsPlace.h"

#include "core/base/FileStat.h"

std::string SettingsFilePath(const SettingsPlace& place) {
  std::string beside = place.executableDir + "/" + kSettingsFileName;
  if (Exists(beside)) return beside;
  // A program in a folder named bin is installed among other programs (/usr/bin, ~/.local/bin):
  // its settings belong to the user who runs it, root included.
  const std::string& folder = place.executableDir;
  const bool installed = folder.substr(folder.rfind('/') + 1) == "bin";
  if (!installed && MayWriteInto(place.executableDir)) return beside;
  // Only an absolute $XDG_CONFIG_HOME counts; a relative one is to be ignored.
  std::string config = place.xdgConfigHome;
  if (config.empty() || config.front() != '/') {
    if (place.home.empty()) return beside;
    config = place.home + "/.config";
  }
  return config + "/glimmerbox/" + kSettingsFileName;
}

std::string LauncherFolder(const std::string& windowFolder, const std::string& binFromLibexec) {
  if (Exists(windowFolder + "/" + kLauncherName)) return windowFolder;
  // Each ".." takes away the last folder of what is left, as the system resolves it.
  std::string folder = windowFolder;
  size_t begin = 0;
  while (begin < binFromLibexec.size()) {
    size_t end = binFromLibexec.find('/', begin);
    if (end == std::string::npos) end = binFromLibexec.size();
    const std::string part = binFromLibexec.substr(begin, end - begin);
    if (part == "..") {
      const size_t slash = folder.rfind('/');
      folder = slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
    } else if (!part.empty() && part != ".") {
      folder += (folder.ends_with('/') ? "" : "/") + part;
    }
    begin = end + 1;
  }
  return Exists(folder + "/" + kLauncherName) ? folder : windowFolder;
}
