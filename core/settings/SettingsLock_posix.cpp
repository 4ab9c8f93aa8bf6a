/*
 * Holds an exclusive flock on the folder of the file that the settings path finally names.
 */
#include "core/settings/SettingsLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <optional>

#include "core/base/FollowLinks.h"
#include "core/base/UniqueFd.h"

struct SettingsLock::Hold {
  UniqueFd folder;
};

SettingsLock::SettingsLock(const std::string& settingsPath) {
  const std::optional<std::string> target = FollowLinks(settingsPath);
  if (!target) return;
  // For /a.ini the text before the slash is empty, so the root is named outright.
  const size_t slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target->substr(0, slash);
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  int locked = 0;
  // A signal can interrupt the wait, which then starts again.
  do {
    locked = ::flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) hold_ = std::make_unique<Hold>(Hold{std::move(fd)});
}

// Deleting hold_ needs the complete Hold.
SettingsLock::~SettingsLock() = default;
