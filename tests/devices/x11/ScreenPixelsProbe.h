#pragma once

#include <QRgb>
#include <cstdint>
#include <cstring>

#include "core/capture/ScreenDevice.h"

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
  return w & (p.depth == 30 ? 0x3fffffffu : 0xffffffu);
}

// An 8-bit channel on a 10-bit screen: its bits repeated, as the X server widens them.
inline uint32_t TenBits(int value) {
  return static_cast<uint32_t>(value << 2 | value >> 6);
}

inline uint32_t StoredColour(int depth, QRgb c) {
  if (depth == 16) return ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3);
  if (depth == 30) return TenBits(qRed(c)) << 20 | TenBits(qGreen(c)) << 10 | TenBits(qBlue(c));
  return c & 0xffffffu;
}

// The masks of the usual visual of each depth.
inline ChannelMasks MasksOfDepth(int depth) {
  if (depth == 16) return kMasks565;
  if (depth == 15) return kMasks555;
  if (depth == 30) return {0x3ff00000, 0x000ffc00, 0x000003ff};
  return kMasks888;
}
