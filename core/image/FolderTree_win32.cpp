/*
 * Creates a folder and its parents through the Windows path helpers.
 */
#include "core/image/FolderTree.h"

#include "core/base/WindowsPath.h"

int CreateDirectoryTree(const std::string& path) {
  if (path.empty()) return 1;
  return CreateFolders(LongPath(path)) ? 1 : 0;
}
