#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/UniqueFd.h"

// Whose the output file's name is. A name the program made up, a sequential one, never follows a
// symbolic link: what it names might lie anywhere. A name the user typed or chose is written as
// named, through a link too. A sequential name may also have made up the folder it lies in, the
// thousands folder, which then is never followed through a link either; the folders above it are
// the user's.
enum class OutputName { Chosen, Generated, GeneratedWithFolder };

// A moment as the file system keeps a file's last change.
using FileTime = std::chrono::system_clock::time_point;

// The writers' answer when a generated name is taken by a picture that it may not replace:
// nothing was written there, and the next name is to be tried.
inline constexpr int kNameTaken = 2;

// A picture file being written. Its bytes go to a temporary file in the folder of its place, which
// Install renames into place once it is whole: the name holds the old file or the whole new one
// at every moment, a kill included. A chosen name replaces what is there. A generated one never
// replaces a picture written since replaceBefore, or at all without it: such a name is taken. Only
// a regular file is ever replaced, and never one without any write permission bit (read-only, also
// for root). Where a chosen name's folder takes no new file, an existing file is written in place,
// the only way left. What is not installed is removed again.
class OutputFile {
 public:
  OutputFile(const char* path, OutputName name, std::optional<FileTime> replaceBefore = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the bytes go; invalid when the file cannot be had, and nothing was made then.
  UniqueFd& fd() { return fd_; }
  // The name was taken by a picture that may not be replaced.
  bool Taken() const { return taken_; }
  // Puts what was written in its place: 1, or kNameTaken when a generated name was taken
  // meanwhile, or 0; nothing of it is left anywhere else then.
  int Install();

 private:
  void OpenTemporary();
  void OpenInPlace();
  int Place();

  OutputName name_;
  std::optional<FileTime> replaceBefore_;
  UniqueFd folder_;
  std::string leaf_;
  std::string temporary_;  // its name in the folder while it is there
  UniqueFd fd_;
  UniqueFd lock_;  // holds the temporary's lock until it has its final name
  bool taken_ = false;
  bool inPlace_ = false;
  bool installed_ = false;
  // The file opened in place, as the file system names it.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Removes what writes that were killed left in the folder that a picture at path is written in:
// temporary files of ours by their name and owner, held by no write under way.
void RemoveStaleOutputTemporaries(const char* path, OutputName name);

// When the regular file at path was last changed; none for anything else or nothing.
std::optional<FileTime> LastChanged(const std::string& path);
