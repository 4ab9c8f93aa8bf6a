#pragma once

#include <cstdint>
#include <optional>

#include "core/image/BitmapInfoHeader.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

// Stores rows as a lossless PNG file: 8-bit RGB, not interlaced, every row filtered against the
// one above it, one zlib stream. The file is written whole before it takes its name, as BMP files
// are. Returns 1 when all of it was written and put in place; kNameTaken when a generated name is
// taken; 0 when the rows or the path are missing, when they are 16-bit rows, when a row is shorter
// than its pixels, when the file cannot be created, when a write fails or when there is no memory
// for the compression; nothing is created or changed then. After a failed call of the system, errno
// says why.
int WritePngFile(const PixelRows& rows, const char* path, OutputName name = OutputName::Chosen,
                 std::optional<FileTime> replaceBefore = {});

// The same for the picture's own bottom-up rows of 16, 24 or 32 bits; 16-bit colours are widened
// to 8 bits a channel as the other writers widen them. A picture with no rows or columns, with
// another bit count or without its pixels gives 0 before anything is touched.
int WritePngFile(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                 OutputName name = OutputName::Chosen, std::optional<FileTime> replaceBefore = {});
