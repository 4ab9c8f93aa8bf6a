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
