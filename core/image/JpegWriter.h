#pragma once

#include "core/image/BitmapInfoHeader.h"
#include "core/image/OutputFile.h"

// Stores the picture as a baseline JFIF file at quality 0..100 (0 is taken as 1): YCbCr with
// chroma halved both ways and the library's standard tables, written whole before it takes its
// name as BMP files are. Returns 1 when the whole file was written and put in place; kNameTaken
// when a generated name is taken. Returns 0 when the quality is outside 0..100 or the header or
// path is missing, when the file cannot be created, or when the compression fails (a write error,
// a picture with no rows or columns or with another bit count, no memory); nothing is created or
// changed then. After a failed call of the system, errno says why.
int WriteJpegFile(const BitmapInfoHeader* header, const uint8_t* pixels, int quality,
                  const char* path, OutputName name = OutputName::Chosen,
                  std::optional<FileTime> replaceBefore = {});
