#pragma once

#include <cstdint>

#include "core/image/BitmapInfoHeader.h"

// One 16-bit pixel (bits 10-14 red, 5-9 green, 0-4 blue; bit 15 ignored) as 0x00RRGGBB, each
// channel widened from 5 to 8 bits through the fixed table 0, 16, 24, ..., 248, 255.
uint32_t Expand555(uint16_t pixel);

// Turns the bottom-up rows of a 16-, 24- or 32-bit picture into top-down rows of red, green and
// blue bytes: rows[0] is the picture's top row, and each row receives biWidth * 3 bytes. rowLength
// is the length of one output row; it is only required to be positive. Returns 1 when the rows
// were filled; 0, writing nothing, for a missing picture, a rowLength of 0 or less, or any other
// bit count.
int ConvertRowsToRgb(const BitmapInfoHeader* header, const uint8_t* pixels, int rowLength,
                     uint8_t* const* rows);
