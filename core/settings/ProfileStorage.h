#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/settings/ProfileFile.h"

// No settings file of ours comes near this; a larger one is somebody else's and is left alone.
inline constexpr size_t kMaxProfileBytes = size_t{16} << 20;

struct ProfileRead {
  enum class Outcome {
    Read,     // the file's bytes
    Missing,  // nothing is there: an empty profile, and a save may create the file
    Refused,  // something is there that is not ours to read or replace
  };
  Outcome outcome = Outcome::Missing;
  ProfileFile file;
};

// Reads the file at path. Refused for anything but a regular file of at most kMaxProfileBytes
// that could be read whole; nothing else is ever opened, so a pipe or a device never blocks.
ProfileRead ReadProfile(const std::string& path);

// Replaces the regular file at path, or creates it, so that at any moment, a crash included,
// the path names either the old whole file or the new one: through a temporary file in the same
// folder, renamed over it. Where that folder cannot take a temporary file, an existing file is
// rewritten in place, flushed and synced. Refuses a file that has no write permission bit at
// all, as a read-only file, and anything that is not a regular file. Returns false when the file
// was not replaced.
bool ReplaceProfileFile(const std::string& path, std::string_view bytes);

// Creates the folder that the file at path lies in, with its missing parents. What cannot be
// made is left for the save to find.
void CreateProfileFolder(const std::string& path);

// Removes the temporary files that saves of path left when they were killed in the middle: ours
// by their name and owner, and held by no save under way.
void RemoveStaleTemporaries(const std::string& path);
