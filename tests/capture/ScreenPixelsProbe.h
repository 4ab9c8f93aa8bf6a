#pragma once

#include <QRgb>
#include <cstdint>
#include <cstring>

#include "capture/ScreenDevice.h"

// A screen pixel's raw word, and what a screen of that depth stores for a colour.
inline uint32_t RawPixel(const ScreenPixels& p, int x, int y) {
  const uint8_t* at = p.rows + static_cast<size_t>(y) * p.bytesPerLine + x * (p.bitsPerPixel / 8);
  if (p.bitsPerPixel == 16) {
    uint16_t w;
    std::memcpy(&w, at, 2);
    return w;
  }
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w & 0xffffffu;
}

inline uint32_t StoredColour(int depth, QRgb c) {
  if (depth == 16) return ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3);
  return c & 0xffffffu;
}
