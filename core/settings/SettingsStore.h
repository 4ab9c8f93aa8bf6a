#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/CaptureSettings.h"

// Reads a decimal integer as C's atoi does (blanks, an optional sign, digits up to the first
// non-digit, 0 without digits), except that values beyond 32 bits saturate instead of wrapping.
int32_t ParseProfileInteger(std::string_view text);

class ProfileFile;

// The values of the key table as the profile holds them; what is missing takes its default.
CaptureSettings ReadSettings(const ProfileFile& file);

// Puts every value of the key table into the profile in its place.
void WriteSettings(const CaptureSettings& settings, ProfileFile& file);

// Fills the record from the file; what cannot be read takes its default. Never fails, never
// blocks. Also removes the temporary files of saves that were killed in the middle.
CaptureSettings LoadSettings(const std::string& path);

// Writes every value of the key table into the file, keeping every byte of it that they do not own.
// Creates the file's folder when it is missing. Saves through a symbolic link into what it names.
// Returns false when the file could not be replaced, and also, leaving it as it is, when something
// is there that could not be read whole: not a regular file, unreadable, or of more than 16 MiB.
// failure, when given, then receives why: what is there, or the system's words.
bool SaveSettings(const CaptureSettings& settings, const std::string& path,
                  std::string* failure = nullptr);

// Writes the sequential counter alone into the file, keeping every other byte of it, with the
// same rules as SaveSettings: for a run that changed nothing else, such as a capture from the
// command line.
bool SaveCounter(int32_t counter, const std::string& path, std::string* failure = nullptr);

// The sequential counter for a save into the file at path: ours, or the one the file holds when
// another run saved it there since this run read `loaded`, and it lies further on. So two copies of
// the program on one file never leave a counter behind the pictures of either.
int32_t CounterToSave(int32_t ours, int32_t loaded, const std::string& path);
