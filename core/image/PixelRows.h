#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Rows of colour as they lie in memory, for a writer that reads them in place: the top row at
// `top`, each next row `stride` bytes on (negative where the rows lie bottom-up, as a DIB's do).
// A few runs of rows may lie elsewhere: the rows that were copied out to be drawn on, while the
// others stay where they were grabbed.
struct PixelRows {
  enum class Layout {
    Bgr24,   // blue, green, red
    Bgrx32,  // blue, green, red and a byte that is not read
    Rgb555,  // 16-bit words, 5 bits a channel, red highest: a DIB's 16-bit rows, for the preview
  };
  // Rows first .. first + count - 1 of the picture, taken from top on instead.
  struct Patch {
    int first = 0;
    int count = 0;
    const uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
  };
  static constexpr size_t kMaxPatches = 2;

  int width = 0;
  int height = 0;
  Layout layout = Layout::Bgr24;
  const uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  std::array<Patch, kMaxPatches> patches{};

  const uint8_t* Row(int y) const {
    for (const Patch& patch : patches)
      if (y >= patch.first && y < patch.first + patch.count)
        return patch.top + static_cast<ptrdiff_t>(y - patch.first) * patch.stride;
    return top + static_cast<ptrdiff_t>(y) * stride;
  }
  // The count rows from row first on, as rows of their own, patches and all.
  PixelRows Band(int first, int count) const {
    PixelRows band = *this;
    band.top = top + static_cast<ptrdiff_t>(first) * stride;
    band.height = count;
    for (Patch& patch : band.patches)
      patch.first -= first;
    return band;
  }
};
