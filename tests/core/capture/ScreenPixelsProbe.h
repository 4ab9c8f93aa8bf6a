#pragma once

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

inline uint32_t RawPixel(const DrawablePixels& p, int x, int y) {
  return RawPixel(p.Read(), x, y);
}

// An 8-bit channel on a 10-bit screen: its bits repeated, as the X server widens them.
inline uint32_t TenBits(int value) {
  return static_cast<uint32_t>(value << 2 | value >> 6);
}

// c is 0xAARRGGBB, as Qt's QRgb.
inline uint32_t StoredColour(int depth, uint32_t c) {
  const int red = static_cast<int>((c >> 16) & 0xff), green = static_cast<int>((c >> 8) & 0xff),
            blue = static_cast<int>(c & 0xff);
  if (depth == 16) return ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
  if (depth == 30) return TenBits(red) << 20 | TenBits(green) << 10 | TenBits(blue);
  return c & 0xffffffu;
}

// The masks of the usual visual of each depth.
inline ChannelMasks MasksOfDepth(int depth) {
  if (depth == 16) return kMasks565;
  if (depth == 15) return kMasks555;
  if (depth == 30) return kMasksRgb30;
  return kMasks888;
}
