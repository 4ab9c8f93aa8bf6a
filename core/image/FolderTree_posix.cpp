#include "core/image/FolderTree.h"

#include <sys/stat.h>

#include <cerrno>

int CreateDirectoryTree(const std::string& path) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) == 0) return 1;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && CreateDirectoryTree(path.substr(0, slash)) == 0) return 0;
  // A folder that appeared meanwhile is as good as one made here.
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST ? 1 : 0;
}
