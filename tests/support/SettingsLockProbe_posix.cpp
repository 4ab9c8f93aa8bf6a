#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/SettingsLockProbe.h"

// The lock is the folder's own: a second open of it is another holder.
bool FolderLockFree(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

std::optional<bool> FolderLockAwaited(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  // Built piece by piece: GCC 12 warns of a false overlap in the one expression.
  std::string inode = ":";
  inode += std::to_string(info.st_ino);
  inode += ' ';
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  return false;
}
