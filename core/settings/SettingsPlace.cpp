#include "core/settings/SettingsPlace.h"

#include <string_view>

#include "core/base/AsciiCase.h"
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

namespace {

// Whether path lies in folder: Windows' names compare without letter case, and either slash
// separates them.
bool LiesIn(std::string_view path, std::string_view folder) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  while (!folder.empty() && separator(folder.back()))
    folder.remove_suffix(1);
  if (folder.empty() || path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (!(separator(path[i]) && separator(folder[i])) &&
        AsciiLower(path[i]) != AsciiLower(folder[i]))
      return false;
  return path.size() == folder.size() || separator(path[folder.size()]);
}

}  // namespace

std::string SettingsFilePath(const WindowsSettingsPlace& place) {
  std::string beside = place.executableDir + "\\" + kSettingsFileName;
  if (Exists(beside)) return beside;
  bool installed = false;
  for (const std::string& programs : place.programFolders)
    installed = installed || LiesIn(place.executableDir, programs);
  if ((!installed && MayWriteInto(place.executableDir)) || place.appData.empty()) return beside;
  return place.appData + "\\Glimmerbox\\" + kSettingsFileName;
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
