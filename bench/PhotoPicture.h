/*
 * Fills a picture of the given size and depth from sines, a gradient and hashed grain, the same on
 * each call; height must be positive, since the stride comes from dividing by it, and bits must be
 * 16, 24 or 32.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/image/CapturedImage.h"

// Photo-like content, so that the entropy coder has real work: smooth colour fields with texture.
inline CapturedImage MakePhoto(int width, int height, uint16_t bits) {
  CapturedImage image;
  image.Prepare(width, height, bits);
  const BitmapInfoHeader& h = image.header();
  size_t stride = h.biSizeImage / height;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.pixels() + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      // Grain from a hash of the position, detail at several scales, a gradient underneath.
      uint32_t hash = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
      hash ^= hash >> 15;
      hash *= 2246822519u;
      int grain = static_cast<int>((hash >> 24) % 25) - 12;
      double detail = 30 * std::sin(x * 0.21) * std::cos(y * 0.17) + 20 * std::sin((x + y) * 0.05);
      int r = static_cast<int>(128 + 70 * std::sin(x * 0.01 + y * 0.004) + detail) + grain;
      // Detail stays within -50 to 50 and grain within -12 to 12, so green can approach 282; c
      // clamps that to 255, where a plain cast would wrap to 26.
      int g = static_cast<int>(20 + 180.0 * y / height + 20 * std::cos(x * 0.013) + detail) + grain;
      int b = static_cast<int>(128 + 60 * std::cos((x + 2 * y) * 0.006) - detail) + grain;
      auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      if (bits == 16) {
        // Each channel keeps its top five bits, red highest and the word's top bit clear: 255,
        // 128, 8 become 31, 16, 1 and the word 0x7E01.
        uint16_t word = static_cast<uint16_t>((c(r) >> 3) << 10 | (c(g) >> 3) << 5 | c(b) >> 3);
        std::memcpy(row + 2 * x, &word, 2);
      } else {
        size_t n = bits / 8;
        row[n * x] = c(b), row[n * x + 1] = c(g), row[n * x + 2] = c(r);
      }
    }
  }
  return image;
}
