#pragma once

#include <sys/types.h>

#include "base/UniqueFd.h"

// Whose the output file's name is. A name the program made up, a sequential one, never follows a
// symbolic link: what it names might lie anywhere. A name the user typed or chose is written as
// named, through a link too. A sequential name may also have made up the folder it lies in, the
// thousands folder, which then is never followed through a link either; the folders above it are
// the user's.
enum class OutputName { Chosen, Generated, GeneratedWithFolder };

// A picture file opened for writing from its first byte.
struct OutputFile {
  UniqueFd fd;
  bool regular = false;  // a plain file, which may be removed again; not a device or a pipe
  dev_t device = 0;
  ino_t inode = 0;
};

// Creates the file with mode 0644 less the umask, or empties an existing one. A file that has no
// write permission bit at all is read-only and is refused, also for root, and left as it was, and
// so is a generated name that is a symbolic link or lies in a generated folder that is one. Returns
// an invalid fd when the file cannot be had; nothing is created or changed then.
OutputFile CreateOutputFile(const char* path, OutputName name = OutputName::Chosen);

// Removes what CreateOutputFile made at path, unless path no longer names that very file or names
// something other than a plain file.
void RemoveOutputFile(const char* path, const OutputFile& file);
