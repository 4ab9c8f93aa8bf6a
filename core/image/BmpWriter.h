#pragma once

#include <cstdint>

#include "core/image/BitmapInfoHeader.h"
#include "core/image/OutputFile.h"
#include "core/image/PixelRows.h"

// Stores the picture as a BMP file: a 14-byte file header, the 40 header bytes as they are and the
// first biSizeImage pixel bytes, nothing converted. The file is written whole before it takes its
// name; OutputFile says what that name may replace. Returns 1 when all of it was written and put in
// place; kNameTaken when a generated name is taken; 0 when the file could not be created or a
// write failed, and nothing is changed then (part of a picture is no capture). A missing header
// or path, or missing pixels for a picture that has some, gives 0 before anything is touched.
// After a 0 from the file, errno says why.
int WriteBmpFile(const BitmapInfoHeader* header, const uint8_t* pixels, const char* path,
                 OutputName name = OutputName::Chosen, std::optional<FileTime> replaceBefore = {});

// Stores rows as WriteBmpFile stores the bottom-up picture of the same colours, byte for byte: a
// 32-bit picture for Bgrx32 rows, their fourth byte written as 0, a 24-bit one for Bgr24 rows,
// each file row padded to four bytes with zeros. Returns as WriteBmpFile; a picture without rows
// or columns, without rows to read, or of 16-bit rows gives 0 before anything is touched.
int WriteBmpRows(const PixelRows& rows, const char* path, OutputName name = OutputName::Chosen,
                 std::optional<FileTime> replaceBefore = {});
