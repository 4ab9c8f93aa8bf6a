#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/image/CapturedImage.h"

// The 5-to-8-bit widening as the file format's users expect it, written out in full.
inline constexpr std::array<uint8_t, 32> kExpanded5 = {
    0,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128,
    136, 144, 152, 160, 168, 176, 184, 192, 200, 208, 216, 224, 232, 240, 248, 255};

struct Rgb {
  uint8_t r, g, b;
};

// A smooth, photo-like picture with some texture. Green climbs from the top row to the bottom
// one, so a picture turned upside down is far from it.
inline Rgb PhotoColor(int x, int y, int width, int height) {
  auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  double texture = ((x * 7919 + y * 104729) % 13) - 6;
  double r = 128 + 90 * std::sin(x * 0.05 + y * 0.02) + texture;
  double g = 20 + 200.0 * y / (height > 1 ? height - 1 : 1) + 20 * std::cos(x * 0.07);
  double b = 128 + 80 * std::cos((x + 2 * y) * 0.03 + 0.5 * x / (width > 0 ? width : 1));
  return {clamp(r), clamp(g), clamp(b)};
}

// The picture's pixel at (x, y) from the top, as its raw word, read from its rows wherever they
// lie; the fourth byte of a 32-bit pixel, which carries no colour, as 0.
inline uint32_t DibPixel(const CapturedImage& image, int x, int y) {
  const BitmapInfoHeader& h = image.header();
  const uint8_t* at = image.Rows().Row(y) + x * (h.biBitCount / 8);
  uint32_t word = 0;
  std::memcpy(&word, at, h.biBitCount / 8);
  return h.biBitCount == 32 ? word & 0xffffffu : word;
}

// Puts colour c at column x of the block row that holds picture row y (counted from the top).
inline void PutPixel(CapturedImage& image, int x, int y, Rgb c) {
  const BitmapInfoHeader& h = image.header();
  int64_t stride = DibStride(h.biWidth, h.biBitCount);
  uint8_t* row = image.pixels() + (h.biHeight - 1 - y) * stride;
  switch (h.biBitCount) {
    case 16: {
      uint16_t word = static_cast<uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
      std::memcpy(row + 2 * x, &word, 2);
      break;
    }
    case 24:
      row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
      break;
    case 32:
      row[4 * x] = c.b, row[4 * x + 1] = c.g, row[4 * x + 2] = c.r, row[4 * x + 3] = 0xA5;
      break;
  }
}

// What colour a pixel holds once stored at that bit count.
inline Rgb Stored(Rgb c, uint16_t bitCount) {
  if (bitCount != 16) return c;
  return {kExpanded5[c.r >> 3], kExpanded5[c.g >> 3], kExpanded5[c.b >> 3]};
}

inline CapturedImage MakePhoto(int width, int height, uint16_t bitCount) {
  CapturedImage image;
  image.Prepare(width, height, bitCount);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      PutPixel(image, x, y, PhotoColor(x, y, width, height));
  return image;
}

// The photo's colours as stored, top row first, three bytes a pixel.
inline std::string PhotoRgb(int width, int height, uint16_t bitCount) {
  std::string rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgb c = Stored(PhotoColor(x, y, width, height), bitCount);
      rgb += static_cast<char>(c.r), rgb += static_cast<char>(c.g), rgb += static_cast<char>(c.b);
    }
  return rgb;
}
