#pragma once

struct stat;

// What the settings store and the picture writers both ask of a file's status.

// Whether any write permission bit is set: a file with none is read-only, also for root.
bool HasWriteBit(const struct stat& info);
// Whether the two are the very same file.
bool SameFile(const struct stat& a, const struct stat& b);
