#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/FileStat.h"
#include "core/base/UniqueFd.h"
#include "core/base/UniqueFile.h"

// Whose the output file's name is. A name the program made up, a sequential one, never follows a
// symbolic link: what it names might lie anywhere. A name the user typed or chose is written as
// named, through a link too. A sequential name may also have made up the folder it lies in, the
// thousands folder, which then is never followed through a link either; the folders above it are
// the user's.
enum class OutputName { Chosen, Generated, GeneratedWithFolder };

// The writers' answer when a generated name is taken by a picture that it may not replace:
// nothing was written there, and the next name is to be tried.
inline constexpr int kNameTaken = 2;
// The answer of a copy whose source is no longer the file that was written: nothing was made.
inline constexpr int kNotCopied = 3;

// What tells one written file from any other, and from itself once changed.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  FileTime modified;
  bool operator==(const FileStamp&) const = default;
};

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

  // Whether the bytes have somewhere to go; when not, the file cannot be had, and nothing was
  // made.
  bool Opened() const;
  // The name was taken by a picture that may not be replaced.
  bool Taken() const;
  // Writes all of bytes; false, with errno at the cause, when a write failed.
  bool Write(std::string_view bytes);
  // Writes the size bytes of the file that source holds open, from its start, as Write does.
  bool CopyFrom(const UniqueFd& source, std::uint64_t size);
  // Hands the file to a buffered stream of the C library, which writes and closes it from then
  // on; an invalid stream, and the file is still here, when none could be made.
  UniqueFile Stream();
  // Closes the file now and says whether the close itself succeeded: on some file systems a full
  // disk shows only there.
  bool Close();
  // Puts what was written in its place: 1, or kNameTaken when a generated name was taken
  // meanwhile, or 0; nothing of it is left anywhere else then.
  int Install();

 private:
  // What the system holds for the file, known only to the system's own source.
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Removes what writes that were killed left in the folder that a picture at path is written in:
// temporary files of ours by their name and owner, held by no write under way.
void RemoveStaleOutputTemporaries(const char* path, OutputName name);

// The stamp of the regular file at a picture's path, named as a writer names it; none for
// anything else or nothing.
std::optional<FileStamp> StampOf(const char* path, OutputName name);

// Writes the bytes of the picture file at source, named as name says, to path as the writers write
// a picture: 1, kNameTaken or 0 (errno at the cause) as they answer; kNotCopied, with nothing
// made, when source is no longer the file that stamp tells. The very file at path again is
// rewritten with its own bytes.
int CopyOutputFile(const char* source, OutputName sourceName, const FileStamp& stamp,
                   const char* path, OutputName name, std::optional<FileTime> replaceBefore = {});

// When the regular file at path was last changed; none for anything else or nothing.
std::optional<FileTime> LastChanged(const std::string& path);
