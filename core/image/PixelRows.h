#pragma once

#include <cstddef>
#include <cstdint>

// Rows of 8-bit colour as they lie in memory, for a writer that reads them in place: the top row
// at `top`, each next row `stride` bytes on (negative where the rows lie bottom-up, as a DIB's do).
struct PixelRows {
  enum class Layout {
    Bgr24,   // blue, green, red
    Bgrx32,  // blue, green, red and a byte that is not read
  };
  int width = 0;
  int height = 0;
  Layout layout = Layout::Bgr24;
  const uint8_t* top = nullptr;
  ptrdiff_t stride = 0;

  const uint8_t* Row(int y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
};
