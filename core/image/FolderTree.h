#pragma once

#include <string>

// Makes sure that the folder exists, creating it with every missing parent, parents first.
// Returns 1 when the path names an existing file or folder at the end, 0 when a folder could not
// be created (folders made before the failure remain). The empty path is the root and exists.
int CreateDirectoryTree(const std::string& path);
