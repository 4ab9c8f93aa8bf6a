#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/UniqueFd.h"

// What the settings store and the picture writers ask of a file's status, in the system's terms
// turned plain. A call that gives nothing leaves errno at the cause.

// A moment as the file system keeps a file's last change.
using FileTime = std::chrono::system_clock::time_point;

enum class FileKind { Regular, Folder, Link, Other };

// The very file, whatever name reaches it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  FileTime modified;
  std::uint32_t permissions = 0;  // what a file that takes its place is given
  // Any write permission bit: a file with none is read-only, also for root.
  bool writeBit = false;
  bool ours = false;  // owned by the user the program runs as
  FileIdentity identity;
};

enum class LastLink { Followed, Named };

// Of what path names; with LastLink::Named a link itself, not what it leads to.
std::optional<FileStatus> StatusOf(const std::string& path, LastLink link);
// Of the file that fd holds open.
std::optional<FileStatus> StatusOf(const UniqueFd& fd);
// Of what leaf names in the folder that folder holds open, a link itself.
std::optional<FileStatus> StatusIn(const UniqueFd& folder, const std::string& leaf);

// Whether anything stands at path, through its links.
bool Exists(const std::string& path);
// Whether the user who runs the program may write into the folder at path.
bool MayWriteInto(const std::string& path);
